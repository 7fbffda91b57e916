#include "wordproc/formats/registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/automation_error.h"
#include "wordproc/formats/doc/doc_format.h"
#include "wordproc/formats/docx/docx_format.h"
#include "wordproc/formats/txt/txt_format.h"

namespace wordproc {

using quillmark::AutomationError;

namespace {

// Files from this size on may expand into heaps worth handing back after reading
// (a compressed package of a few hundred kilobytes can hold hundreds of megabytes).
constexpr std::size_t kTrimAfterReadingBytes = 64 << 10;

FormatHandler RtfRefusal() {
  FormatHandler handler;
  handler.name = "rtf";
  handler.extensions = {".rtf"};
  handler.sniff = [](std::string_view bytes) { return bytes.starts_with("{\\rtf"); };
  handler.read = [](std::string_view) -> std::unique_ptr<DocumentModel> {
    throw AutomationError("RTF documents are not supported");
  };
  return handler;
}

class Registry {
public:
  static Registry &instance() {
    static Registry registry; // thread-safe initialisation, built-ins included
    return registry;
  }

  void add(FormatHandler handler) {
    std::lock_guard lock(mutex_);
    auto fresh = std::make_unique<FormatHandler>(std::move(handler));
    for (auto &slot : handlers_) {
      if (slot->name == fresh->name) {
        // Callers may still hold the old handler; it stays alive.
        retired_.push_back(std::move(slot));
        slot = std::move(fresh);
        return;
      }
    }
    handlers_.push_back(std::move(fresh));
  }

  const FormatHandler *byName(std::string_view name) {
    std::lock_guard lock(mutex_);
    for (auto &h : handlers_)
      if (h->name == name)
        return h.get();
    return nullptr;
  }

  const FormatHandler *byExtension(std::string_view extension) {
    std::lock_guard lock(mutex_);
    for (auto &h : handlers_)
      for (auto &e : h->extensions)
        if (e == extension)
          return h.get();
    return nullptr;
  }

  const FormatHandler *sniff(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    for (auto &h : handlers_)
      if (h->sniff && h->sniff(bytes))
        return h.get();
    for (auto &h : handlers_)
      if (h->name == "txt")
        return h.get();
    return nullptr;
  }

private:
  Registry() {
    handlers_.push_back(std::make_unique<FormatHandler>(docx::DocxFormatHandler()));
    handlers_.push_back(std::make_unique<FormatHandler>(doc::DocFormatHandler()));
    handlers_.push_back(std::make_unique<FormatHandler>(RtfRefusal()));
    handlers_.push_back(std::make_unique<FormatHandler>(txt::TextFormatHandler()));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<FormatHandler>> handlers_;
  std::vector<std::unique_ptr<FormatHandler>> retired_;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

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

[[noreturn]] void Fail(const std::string &path, const std::string &reason) {
  throw AutomationError(path + ": " + reason);
}

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

} // namespace

std::string ReadRegularFile(const std::string &path, uint64_t maxBytes) {
  if (path.empty())
    throw AutomationError("no file name given");
  // Anything but a regular file is refused before it is opened, since opening a
  // device can have effects of its own; the open has O_NONBLOCK so that a FIFO put
  // in its place meanwhile cannot stall it, and fstat checks what was opened.
  struct stat st {};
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
  if (static_cast<uint64_t>(st.st_size) > maxBytes)
    Fail(path, "the file is too large (more than " +
                   (maxBytes >= (1u << 20) ? std::to_string(maxBytes >> 20) + " MiB"
                                           : std::to_string(maxBytes) + " bytes") +
                   ")");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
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

namespace {

std::string FolderOf(const std::string &path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

} // namespace

void RegisterFormat(FormatHandler handler) { Registry::instance().add(std::move(handler)); }

const FormatHandler *FindFormatByName(std::string_view name) {
  return Registry::instance().byName(name);
}

const FormatHandler *FindFormatByExtension(std::string_view pathOrExtension) {
  auto slash = pathOrExtension.find_last_of('/');
  auto name = slash == std::string_view::npos ? pathOrExtension : pathOrExtension.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos)
    return nullptr;
  return Registry::instance().byExtension(Lower(name.substr(dot)));
}

const FormatHandler &DetectFormat(std::string_view bytes) {
  const FormatHandler *handler = Registry::instance().sniff(bytes);
  if (!handler)
    throw AutomationError("no handler for text files is registered");
  return *handler;
}

std::unique_ptr<DocumentModel> ReadDocumentBytes(std::string_view bytes) {
  if (bytes.size() > kMaxInputBytes)
    throw AutomationError("the document is too large");
  const FormatHandler &handler = DetectFormat(bytes);
  if (!handler.read)
    throw AutomationError("documents of this kind (" + handler.name + ") cannot be opened");
  try {
    std::unique_ptr<DocumentModel> doc = handler.read(bytes);
#if defined(__GLIBC__)
    // The reader's parse trees and buffers are freed now, but glibc keeps the small
    // blocks among the model's in its heap: hand those pages back, so that a large
    // document's formatting and saving do not come on top of its reading. A small
    // document's heap is small; trimming after each of a batch would only cost time.
    if (bytes.size() >= kTrimAfterReadingBytes)
      malloc_trim(0);
#endif
    return doc;
  } catch (const AutomationError &) {
    throw;
  } catch (const std::bad_alloc &) {
    throw AutomationError("not enough memory to open the document");
  } catch (const std::exception &e) {
    throw AutomationError(std::string("the document is damaged (") + e.what() + ")");
  }
}

std::unique_ptr<DocumentModel> ReadDocumentFile(const std::string &path) {
  std::string bytes = ReadRegularFile(path, kMaxInputBytes);
  try {
    return ReadDocumentBytes(bytes);
  } catch (const AutomationError &e) {
    Fail(path, e.what());
  }
}

void WriteDocumentFile(const DocumentModel &doc, const std::string &path, std::string_view format) {
  if (path.empty())
    throw AutomationError("no file name given");
  const FormatHandler *handler = FindFormatByName(format);
  if (!handler)
    Fail(path, "unknown file format \"" + std::string(format) + "\"");
  if (!handler->write)
    Fail(path, "documents cannot be saved as " + handler->name + " yet");

  struct stat target {};
  bool targetExists = ::stat(path.c_str(), &target) == 0;
  if (targetExists && S_ISDIR(target.st_mode))
    Fail(path, SystemReason(EISDIR));

  std::string data;
  try {
    data = handler->write(doc);
  } catch (const AutomationError &e) {
    Fail(path, e.what());
  } catch (const std::bad_alloc &) {
    Fail(path, "not enough memory to save the document");
  } catch (const std::exception &e) {
    Fail(path, std::string("cannot be saved (") + e.what() + ")");
  }

  // The temporary sits beside the target so that the rename stays on one file system.
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(path);
  auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = (folder == "/" ? std::string("/") : folder + "/") + "." + base + "." +
           std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      Fail(path, "cannot be written (" + SystemReason(errno) + ")");
  }
  if (fd < 0)
    Fail(path, "cannot be written (no free temporary file name)");
  FileDescriptor file(fd);
  try {
    // A replaced file keeps its permissions.
    if (targetExists && S_ISREG(target.st_mode))
      ::fchmod(file.get(), target.st_mode & 07777);
    WriteAll(file.get(), data);
    if (::fsync(file.get()) != 0)
      throw errno;
    if (::close(file.release()) != 0)
      throw errno;
    if (::rename(temp.c_str(), path.c_str()) != 0)
      throw errno;
  } catch (int error) {
    ::unlink(temp.c_str());
    Fail(path, "cannot be written (" + SystemReason(error) + ")");
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0)
    ::fsync(dir.get());
}

} // namespace wordproc
