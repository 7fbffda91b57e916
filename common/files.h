#pragma once
// Files as the programs read and replace them: only regular files are read (a pipe,
// device or folder named where a file belongs would block or never end), reasons in
// words a user reads, and a file that may not be replaced whoever runs the program.
#include <cstdint>
#include <string>
#include <unistd.h>
#include <utility>

namespace quillmark {

// What an errno value means, in the words of an error message.
std::string SystemReason(int error);

// An open file descriptor, closed when it goes.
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

// The whole content of the file at path, which must be a regular file of at most
// maxBytes: a folder, FIFO, device or socket is refused without blocking on it.
// Throws AutomationError "path: reason".
std::string ReadRegularFile(const std::string &path, uint64_t maxBytes);

// An existing file that may not be replaced. The mode bits are looked at as well as
// access(): for root, access() grants writing whatever the mode says.
bool IsReadOnlyFile(const std::string &path);

} // namespace quillmark
