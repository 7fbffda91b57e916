#pragma once
// The kinds of a document's fields by the first word of their codes, as its .doc
// file states them. A file records each field's kind beside its code, and readers
// such as LibreOffice go by that record alone. Most codes start with the English
// name of their kind, from which the writer finds it again; documents from older or
// localized Word versions have other words there ("TM" for a French table of
// contents) or none at all. The reader keeps the file's words and kinds, and the
// writer looks up a word it does not know there.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace wordproc::doc {

// Where the words and kinds are kept in DocumentModel::preservedParts.
inline constexpr const char *kFieldKindsPart = "doc/field-kinds";

// The first word of a field code: what follows leading blanks, up to the next blank
// or control character, at most 40 characters.
inline std::u16string FieldCodeWord(std::u16string_view code) {
  size_t i = 0;
  while (i < code.size() && (code[i] == u' ' || code[i] == u'\t'))
    ++i;
  std::u16string word;
  for (; i < code.size() && code[i] > u' ' && word.size() < 40; ++i)
    word.push_back(code[i]);
  return word;
}

// One "word<TAB>kind" line per word, in UTF-16 little-endian bytes.
inline std::string FormatFieldKinds(const std::map<std::u16string, uint8_t> &kinds) {
  std::string out;
  auto put = [&out](char16_t c) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  };
  for (const auto &[word, kind] : kinds) {
    for (char16_t c : word)
      put(c);
    put(u'\t');
    put(static_cast<char16_t>(u'0' + kind / 100));
    put(static_cast<char16_t>(u'0' + kind / 10 % 10));
    put(static_cast<char16_t>(u'0' + kind % 10));
    put(u'\n');
  }
  return out;
}

inline std::map<std::u16string, uint8_t> ParseFieldKinds(std::string_view bytes) {
  std::map<std::u16string, uint8_t> kinds;
  std::u16string line;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                   (static_cast<uint8_t>(bytes[i + 1]) << 8));
    if (c != u'\n') {
      line.push_back(c);
      continue;
    }
    size_t tab = line.find(u'\t');
    if (tab != std::u16string::npos && line.size() == tab + 4) {
      int kind = 0;
      for (size_t d = tab + 1; d < line.size(); ++d)
        kind = kind * 10 + (line[d] - u'0');
      if (kind > 0 && kind < 256)
        kinds.emplace(line.substr(0, tab), static_cast<uint8_t>(kind));
    }
    line.clear();
  }
  return kinds;
}

} // namespace wordproc::doc
