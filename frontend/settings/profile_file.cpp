#include "frontend/settings/profile_file.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/automation_error.h"
#include "common/files.h"
#include "common/text.h"

namespace quillmark::settings {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y + ('a' - 'A'));
    if (x != y)
      return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// A settings file is small; anything larger is not one.
constexpr uint64_t kMaxProfileBytes = 16 << 20;

// The file as UTF-8 lines (without their line ends); nullopt when it cannot be read.
std::optional<std::vector<std::string>> LoadLines(const std::string &path) {
  // Only a regular file: a pipe or a device named as the settings file would block
  // the read or never end.
  std::string bytes;
  try {
    bytes = ReadRegularFile(path, kMaxProfileBytes);
  } catch (const AutomationError &) {
    return std::nullopt;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    bytes.erase(0, 3);
  if (!IsValidUtf8(bytes)) {
    if (std::optional<std::u16string> text = DecodeGb18030(bytes))
      bytes = Utf16ToUtf8(*text);
    else
      bytes = Utf16ToUtf8(Utf8ToUtf16(bytes)); // neither: keep what can be kept
  }
  std::vector<std::string> lines;
  std::string::size_type from = 0;
  while (from < bytes.size()) {
    std::string::size_type nl = bytes.find('\n', from);
    std::string line = bytes.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos)
      break;
    from = nl + 1;
  }
  return lines;
}

// "[name]" lines; the name of the section, or nullopt for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[')
    return std::nullopt;
  std::string_view::size_type close = line.find(']');
  if (close == std::string_view::npos)
    return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// For "key=value" lines, the key and the raw value.
bool SplitEntry(std::string_view line, std::string_view &key, std::string_view &value) {
  std::string_view::size_type eq = line.find('=');
  if (eq == std::string_view::npos)
    return false;
  key = Trim(line.substr(0, eq));
  value = line.substr(eq + 1);
  return !key.empty();
}

struct Location {
  long sectionLine = -1; // index of the [section] line
  long entryLine = -1;   // index of the key's line
  long insertAt = -1;    // where a new key of the section goes
};

// The first section of that name and its first entry of that key, as the profile
// functions have always found them.
Location Find(const std::vector<std::string> &lines, std::string_view section,
              std::string_view key) {
  Location at;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (std::optional<std::string_view> name = SectionName(lines[i])) {
      if (inSection)
        break;
      if (SameName(*name, section)) {
        inSection = true;
        at.sectionLine = static_cast<long>(i);
        at.insertAt = static_cast<long>(i) + 1;
      }
      continue;
    }
    if (!inSection)
      continue;
    std::string_view k, v;
    if (SplitEntry(lines[i], k, v)) {
      at.insertAt = static_cast<long>(i) + 1;
      if (SameName(k, key)) {
        at.entryLine = static_cast<long>(i);
        return at;
      }
    }
  }
  return at;
}

} // namespace

std::string ProfileFile::Read(std::string_view section, std::string_view key,
                              std::string_view fallback) const {
  std::optional<std::vector<std::string>> lines = LoadLines(path_);
  if (!lines)
    return std::string(fallback);
  Location at = Find(*lines, section, key);
  if (at.entryLine < 0)
    return std::string(fallback);
  std::string_view k, v;
  SplitEntry((*lines)[at.entryLine], k, v);
  return std::string(v);
}

bool ProfileFile::Write(std::string_view section, std::string_view key,
                        std::string_view value) const {
  std::vector<std::string> lines = LoadLines(path_).value_or(std::vector<std::string>{});
  std::string clean(value);
  for (char &c : clean)
    if (c == '\r' || c == '\n')
      c = ' ';
  std::string entry = std::string(key) + "=" + clean;
  Location at = Find(lines, section, key);
  if (at.entryLine >= 0) {
    // The key keeps the spelling it was first written with.
    std::string_view k, v;
    SplitEntry(lines[at.entryLine], k, v);
    lines[at.entryLine] = std::string(k) + "=" + clean;
  } else if (at.sectionLine >= 0) {
    lines.insert(lines.begin() + at.insertAt, entry);
  } else {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  }

  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  // A read-only setup.ini stays as it is, as it would with the profile functions (for
  // root too); only a regular file is replaced.
  struct stat st {};
  bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || IsReadOnlyFile(path_)))
    return false;
  mode_t mode = exists ? (st.st_mode & 07777) : 0644;
  std::string temp = path_ + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    ::chmod(temp.c_str(), mode);
    ok = std::rename(temp.c_str(), path_.c_str()) == 0;
  }
  if (!ok)
    ::unlink(temp.c_str());
  return ok;
}

} // namespace quillmark::settings
