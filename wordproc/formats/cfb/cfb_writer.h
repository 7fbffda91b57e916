#pragma once
// Writes OLE2 compound files (version 3, 512-byte sectors): the container of
// Word 97-2003 documents. Streams live at the root storage; small ones go to the
// mini stream, as every reader expects.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wordproc::cfb {

class CfbWriter {
public:
  // Adds a stream to the root storage. Names are at most 31 UTF-16 units and must
  // be unique (compared case-insensitively); throws std::invalid_argument otherwise.
  void addStream(std::u16string name, std::string data);
  // The whole file. Can be called more than once.
  std::string finish() const;

private:
  struct Entry {
    std::u16string name;
    std::string data;
  };
  std::vector<Entry> streams_;
};

// Orders directory entries as compound files require: shorter names first, then
// by the upper-cased UTF-16 units. Negative, zero or positive like strcmp.
int CompareEntryNames(std::u16string_view a, std::u16string_view b);

} // namespace wordproc::cfb
