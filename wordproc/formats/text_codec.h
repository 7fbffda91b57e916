#pragma once
// Encoding helpers of the file formats beyond common/text.h: appending conversions
// for the readers' and writers' hot loops (no temporary string per run of text), and
// a lenient GB18030 decoder for text files that are not quite valid.
#include <string>
#include <string_view>

namespace wordproc::formats {

// Appends the UTF-8 form of text; unpaired surrogates become U+FFFD.
void AppendUtf8(std::string &out, std::u16string_view text);

// Appends the UTF-16 form of UTF-8 text; malformed sequences become U+FFFD.
void AppendUtf16(std::u16string &out, std::string_view utf8);

// Decodes GB18030 (a superset of GBK and GB2312); each undecodable byte becomes
// U+FFFD and decoding goes on after it.
std::u16string DecodeGb18030Lenient(std::string_view bytes);

} // namespace wordproc::formats
