#include "worker/daily_log.h"

#include <cstdio>

#include "common/app_paths.h"

namespace quillmark::worker {

namespace {
std::tm Local(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return tm;
}
} // namespace

DailyLog::DailyLog(std::string folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] { return std::time(nullptr); };
}

std::string DailyLog::FileFor(std::time_t when) const {
  std::tm tm = Local(when);
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d%02d.txt", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday);
  return folder_ + "/" + name;
}

void DailyLog::Write(std::string_view word) const {
  if (folder_.empty())
    return;
  std::time_t now = clock_();
  std::tm tm = Local(now);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line = std::string(stamp) + " - " + std::string(word);
  // A job value or a file name may hold a line break; one entry stays one line.
  for (char &c : line)
    if (c == '\r' || c == '\n')
      c = ' ';
  line += "\r\n";
  if (std::FILE *f = std::fopen(FileFor(now).c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

std::string DefaultLogFolder() { return PortableOr(UserStateFolder()); }

} // namespace quillmark::worker
