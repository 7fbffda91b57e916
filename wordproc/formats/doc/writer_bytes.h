#pragma once
// Little-endian byte building for the .doc writer: a growable buffer with typed
// appends and in-place patches, and property-modifier (sprm) encoding.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace wordproc::docwriter {

class Bytes {
public:
  std::string data;

  size_t size() const { return data.size(); }
  void u8(uint32_t v) { data.push_back(static_cast<char>(v & 0xFF)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void i16(int32_t v) { u16(static_cast<uint32_t>(v) & 0xFFFF); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void raw(std::string_view bytes) { data.append(bytes); }
  void zeros(size_t n) { data.append(n, '\0'); }
  void utf16(std::u16string_view text) {
    size_t at = data.size();
    data.resize(at + 2 * text.size());
    char *out = data.data() + at;
    for (char16_t c : text) {
      *out++ = static_cast<char>(c & 0xFF);
      *out++ = static_cast<char>(c >> 8);
    }
  }
  void padTo(size_t multiple) {
    if (size_t r = data.size() % multiple)
      zeros(multiple - r);
  }
  void set16(size_t at, uint32_t v) {
    data[at] = static_cast<char>(v & 0xFF);
    data[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  void set32(size_t at, uint32_t v) {
    set16(at, v & 0xFFFF);
    set16(at + 2, v >> 16);
  }
};

// A property modifier: a 2-byte opcode whose top three bits give the operand size.
// Fixed-size operands are written from an integer; the variable ones get a length
// byte in front of the given operand bytes.
inline void Sprm(std::string &out, uint16_t op, int32_t value) {
  out.push_back(static_cast<char>(op & 0xFF));
  out.push_back(static_cast<char>(op >> 8));
  int size = 0;
  switch (op >> 13) {
  case 0:
  case 1:
    size = 1;
    break;
  case 2:
  case 4:
  case 5:
    size = 2;
    break;
  case 3:
    size = 4;
    break;
  case 7:
    size = 3;
    break;
  default:
    size = 0;
    break; // variable: use SprmVar
  }
  auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < size; ++i)
    out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

inline void SprmVar(std::string &out, uint16_t op, std::string_view operand) {
  out.push_back(static_cast<char>(op & 0xFF));
  out.push_back(static_cast<char>(op >> 8));
  out.push_back(static_cast<char>(operand.size()));
  out.append(operand);
}

} // namespace wordproc::docwriter
