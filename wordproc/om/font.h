#pragma once
// Font: the character format of a range or of the selection. A property read over
// characters that differ answers Word's "undefined" (9999999, or "" for names).
#include <cstdint>
#include <string>
#include <string_view>

#include "wordproc/om/target.h"

namespace wordproc::om {

class Font {
public:
  explicit Font(detail::TextTarget target) : t_(std::move(target)) {}

  // Name sets the Latin and the East Asian font together (so a body font applies
  // to Chinese text too); reading it answers the Latin font.
  std::u16string Name() const;
  void Name(std::u16string_view name);
  std::u16string NameAscii() const;
  void NameAscii(std::u16string_view name);
  std::u16string NameFarEast() const;
  void NameFarEast(std::u16string_view name);
  // Points, in half-point steps (other values round to the nearest half point);
  // 1 to 1638.
  float Size() const;
  void Size(float points);
  int32_t Bold() const; // wdTrue, wdFalse or wdUndefined
  void Bold(int32_t value);
  int32_t Italic() const;
  void Italic(int32_t value);
  int32_t Underline() const;
  void Underline(int32_t value);
  int32_t Color() const; // WdColor (0xBBGGRR) or wdColorAutomatic
  void Color(int32_t value);
  void Reset(); // back to the document's default character format

private:
  detail::TextTarget t_;
};

} // namespace wordproc::om
