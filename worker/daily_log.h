#pragma once
// The worker's daily log: one file per local calendar day, yyyyMMdd.txt, one line
// "HH:mm:ss - word" with CRLF per logged step. The file is opened, appended to and
// closed for every line, so a crash loses nothing and the file is never held open.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace quillmark::worker {

class DailyLog {
public:
  using Clock = std::function<std::time_t()>;
  // folder empty: the log is off (lines are dropped).
  explicit DailyLog(std::string folder, Clock clock = nullptr);

  // A line that cannot be written is dropped; the caller goes on.
  void Write(std::string_view word) const;
  // The file the line for this moment goes to.
  std::string FileFor(std::time_t when) const;
  const std::string &Folder() const { return folder_; }

private:
  std::string folder_;
  Clock clock_;
};

// Beside the executable when that folder is writable, else the user's XDG state folder.
std::string DefaultLogFolder();

} // namespace quillmark::worker
