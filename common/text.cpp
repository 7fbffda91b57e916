#include "common/text.h"

#include <cerrno>
#include <iconv.h>

#include "common/automation_error.h"

namespace quillmark {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the sequence at bytes[i]. Returns the code point, or -1 for an ill-formed
// sequence; length receives the bytes used (for an ill-formed one: its maximal
// subpart, at least one byte).
int32_t DecodeOne(std::string_view bytes, size_t i, size_t &length) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  length = 1;
  if (lead < 0x80)
    return lead;
  int need;                           // continuation bytes
  unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
  int32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      lo = 0xA0; // overlong
    else if (lead == 0xED)
      hi = 0x9F; // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      lo = 0x90; // overlong
    else if (lead == 0xF4)
      hi = 0x8F; // above U+10FFFF
  } else {
    return -1;
  }
  for (int k = 0; k < need; ++k) {
    if (i + length >= bytes.size())
      return -1;
    const auto c = static_cast<unsigned char>(bytes[i + length]);
    if (k == 0 ? (c < lo || c > hi) : !IsContinuation(c))
      return -1;
    cp = (cp << 6) | (c & 0x3F);
    ++length;
  }
  return cp;
}

void AppendUtf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Iconv {
public:
  Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw AutomationError(std::string("the conversion from ") + from + " is not available");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv &) = delete;
  Iconv &operator=(const Iconv &) = delete;
  iconv_t get() const { return cd_; }

private:
  iconv_t cd_;
};

} // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t length;
    int32_t cp = DecodeOne(utf8, i, length);
    i += length;
    if (cp < 0) {
      out += kReplacementChar;
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementChar;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t length;
    if (DecodeOne(bytes, i, length) < 0)
      return false;
    i += length;
  }
  return true;
}

std::optional<std::u16string> DecodeGb18030(std::string_view bytes) {
  Iconv conv("UTF-16LE", "GB18030");
  // One input byte gives at most one UTF-16 unit (two bytes).
  std::string utf16le(bytes.size() * 2 + 8, '\0');
  char *in = const_cast<char *>(bytes.data()); // iconv does not write through it
  size_t inLeft = bytes.size();
  char *out = utf16le.data();
  size_t outLeft = utf16le.size();
  if (iconv(conv.get(), &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
    return std::nullopt; // EILSEQ: not GB18030; EINVAL: truncated at the end
  if (iconv(conv.get(), nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
    return std::nullopt;
  const size_t produced = utf16le.size() - outLeft;
  std::u16string result(produced / 2, u'\0');
  for (size_t k = 0; k < result.size(); ++k)
    result[k] = static_cast<char16_t>(static_cast<unsigned char>(utf16le[2 * k]) |
                                      (static_cast<unsigned char>(utf16le[2 * k + 1]) << 8));
  return result;
}

} // namespace quillmark
