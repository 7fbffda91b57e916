#pragma once
// Text encodings at the edges of the engine: UTF-16 inside, UTF-8 for paths, the
// command line, logs and settings, GB18030 (a superset of GBK) for legacy files.
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

constexpr char16_t kReplacementChar = 0xFFFD;

// Each maximal ill-formed subsequence (stray continuation bytes, truncated
// sequences, overlong forms, surrogates, values above U+10FFFF) becomes one U+FFFD,
// so that no input is rejected and nothing after a bad byte is lost.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF, no truncation.
bool IsValidUtf8(std::string_view bytes);

// Decodes GB18030 (and so GBK and GB2312) text; nullopt when the bytes are not
// valid GB18030, which lets the caller try another reading.
std::optional<std::u16string> DecodeGb18030(std::string_view bytes);

} // namespace quillmark
