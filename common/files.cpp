/*
 * Reads whole files under checks and turns errno values into reasons a user reads. ReadRegularFile
 * first stats the path and refuses anything but a regular file. It then opens the file without
 * blocking, checks the descriptor again with fstat, enforces the size limit and reads up to the
 * size fstat reported. Every failure is thrown through Fail as AutomationError "path: reason".
 * IsReadOnlyFile answers from the mode bits and access() together.
 */
#include "common/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/automation_error.h"

namespace quillmark {

namespace {

[[noreturn]] void Fail(const std::string &path, const std::string &reason) {
  throw AutomationError(path + ": " + reason);
}

} // namespace

// Common codes get short wording of their own; any other code falls back to strerror's text.
std::string SystemReason(int error) {
  switch (error) {
  case ENOENT:
    return "file not found";
  case EACCES:
  case EPERM:
    return "permission denied";
  case EISDIR:
    return "is a folder, not a file";
  case ENOSPC:
    return "no space left on the device";
  case EROFS:
    return "the file system is read-only";
  default:
    return std::strerror(error);
  }
}

std::string ReadRegularFile(const std::string &path, uint64_t maxBytes) {
  if (path.empty())
    throw AutomationError("no file name given");
  // Anything but a regular file is refused before it is opened, since opening a
  // device can have effects of its own; the open has O_NONBLOCK so that a FIFO put
  // in its place meanwhile cannot stall it, and fstat checks what was opened.
  struct stat st {};
  // The same test runs on the path before opening and on the descriptor after, because the path
  // may name something else by the time it is opened.
  auto refuseIrregular = [&] {
    if (S_ISDIR(st.st_mode))
      Fail(path, SystemReason(EISDIR));
    if (!S_ISREG(st.st_mode))
      Fail(path, std::string("not a regular file (") +
                     (S_ISFIFO(st.st_mode)                         ? "a pipe"
                      : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                      : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                   : "not a file") +
                     ")");
  };
  if (::stat(path.c_str(), &st) != 0)
    Fail(path, SystemReason(errno));
  refuseIrregular();
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0)
    Fail(path, SystemReason(errno));
  if (::fstat(fd.get(), &st) != 0)
    Fail(path, SystemReason(errno));
  refuseIrregular();
  // Limits of 1 MiB or more are shown in whole MiB, rounded down: 5,000,000 bytes prints "4 MiB".
  // Smaller limits are shown in bytes.
  if (static_cast<uint64_t>(st.st_size) > maxBytes)
    Fail(path, "the file is too large (more than " +
                   (maxBytes >= (1u << 20) ? std::to_string(maxBytes >> 20) + " MiB"
                                           : std::to_string(maxBytes) + " bytes") +
                   ")");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  // Reading stops at the st_size taken from fstat, so a file that grew since then is read only up
  // to its old size. Interrupted reads are retried, and a short file is cut to what was read.
  while (done < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Fail(path, "cannot be read (" + SystemReason(errno) + ")");
    }
    if (n == 0)
      break; // shrank while we read
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

bool IsReadOnlyFile(const std::string &path) {
  struct stat st {};
  // A missing path or a folder counts as not read-only. Otherwise having no write bit in any
  // class, or access() denying writing, makes the file read-only.
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

} // namespace quillmark
