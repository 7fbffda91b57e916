#pragma once
// setup.ini: a profile file of [section] headers and key=value lines. Section and
// key names match without regard to (ASCII) letter case; a value is the exact text
// after the first "=" of its line, however long. Every read looks at the file as it
// is now, and every write rewrites the whole file at once (through a temporary file
// renamed over it), so one write is one complete, consistent file.
//
// Files are written in UTF-8. A file that is not valid UTF-8 is an older one in the
// Chinese ANSI code page and is read as GBK (GB18030); its first write turns it
// into UTF-8.
#include <string>
#include <string_view>

namespace quillmark::settings {

class ProfileFile {
public:
  explicit ProfileFile(std::string path) : path_(std::move(path)) {}
  const std::string &Path() const { return path_; }

  // The stored text, or fallback when the file, the section or the key is missing.
  std::string Read(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Creates the file, the section and the key as needed. A value cannot hold a line
  // break (it would end the line and start a forged key): each becomes a space.
  // False when the file cannot be written; the caller goes on.
  bool Write(std::string_view section, std::string_view key, std::string_view value) const;

private:
  std::string path_;
};

} // namespace quillmark::settings
