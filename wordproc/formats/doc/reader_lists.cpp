// List definitions (LSTF + levels) and list overrides (LFO), flattened into one
// ListDefinition per override, which is what paragraphs refer to.
#include <algorithm>
#include <unordered_map>

#include "wordproc/formats/doc/reader_internal.h"

namespace wordproc::doc {

namespace {

constexpr size_t kLstfSize = 28;
constexpr size_t kLvlfSize = 28;
constexpr size_t kLfoSize = 16;

// Parses one level at `at`; returns the offset after it, or 0 when it does not fit.
size_t ReadLevel(Bytes b, size_t at, uint8_t index, ListLevel &level) {
  if (!b.has(at, kLvlfSize))
    return 0;
  level.start = b.i32(at);
  level.format = NfcToNumberFormat(b.u8(at + 4));
  uint8_t flags = b.u8(at + 5);
  level.alignment = static_cast<int8_t>(std::min(flags & 3, 2));
  level.legal = (flags & 0x04) != 0;
  bool noRestart = (flags & 0x08) != 0;
  uint8_t nums[9];
  for (int i = 0; i < 9; ++i)
    nums[i] = b.u8(at + 6 + i);
  uint8_t follow = b.u8(at + 15);
  level.suffix = follow == 0 ? kTab : follow == 1 ? u' ' : 0;
  size_t cbChpx = b.u8(at + 24), cbPapx = b.u8(at + 25);
  uint8_t restartLim = b.u8(at + 26);
  // "No restart" with a limit restarts only after that level; without one never.
  if (noRestart)
    level.restartAfter = static_cast<int8_t>(restartLim == 0 ? index : restartLim - 1);
  else
    level.restartAfter = -1;
  size_t p = at + kLvlfSize;
  Pap pap;
  ApplyPapx(pap, b.sub(p, cbPapx));
  level.indent = pap.f.leftIndent;
  level.hanging = -pap.f.firstLineIndent;
  p += cbPapx + cbChpx;
  if (!b.has(p, 2))
    return 0;
  size_t cch = b.u16(p);
  p += 2;
  if (!b.has(p, cch * 2))
    return 0;
  // Placeholders are the characters at the positions rgbxchNums lists (1-based).
  bool placeholder[256] = {};
  for (uint8_t n : nums) {
    if (n == 0)
      break;
    placeholder[n] = true;
  }
  level.text.clear();
  for (size_t i = 0; i < cch; ++i) {
    char16_t c = static_cast<char16_t>(b.u16(p + i * 2));
    if (i + 1 < 256 && placeholder[i + 1] && c < 9) {
      level.text.push_back(u'%');
      level.text.push_back(static_cast<char16_t>(u'1' + c));
    } else {
      level.text.push_back(c);
    }
  }
  return p + cch * 2;
}

} // namespace

NumberFormat NfcToNumberFormat(uint8_t nfc) {
  switch (nfc) {
  case 0:
    return NumberFormat::Decimal;
  case 1:
    return NumberFormat::UpperRoman;
  case 2:
    return NumberFormat::LowerRoman;
  case 3:
    return NumberFormat::UpperLetter;
  case 4:
    return NumberFormat::LowerLetter;
  case 5:
    return NumberFormat::Ordinal;
  case 10:
  case 36:
    return NumberFormat::IdeographDigital;
  case 14:
  case 19:
    return NumberFormat::DecimalFullWidth;
  case 18:
  case 28:
    return NumberFormat::DecimalEnclosedCircle;
  case 22:
    return NumberFormat::DecimalZero;
  case 23:
    return NumberFormat::Bullet;
  case 30:
    return NumberFormat::IdeographTraditional;
  case 31:
    return NumberFormat::IdeographZodiac;
  case 33:
  case 37:
    return NumberFormat::ChineseCounting;
  case 35:
  case 39:
    return NumberFormat::ChineseCountingThousand;
  case 34:
  case 38:
    return NumberFormat::ChineseLegalSimplified;
  case 255:
    return NumberFormat::None;
  default:
    return NumberFormat::Decimal;
  }
}

std::vector<ListDefinition> ReadLists(Bytes table, uint32_t fcLst, uint32_t lcbLst, uint32_t fcLfo,
                                      uint32_t lcbLfo) {
  std::vector<ListDefinition> out;
  if (!table.has(fcLfo, lcbLfo) || lcbLfo < 4)
    return out;
  // Abstract lists by lsid.
  std::unordered_map<int32_t, ListDefinition> abstract;
  if (table.has(fcLst, lcbLst) && lcbLst >= 2) {
    // The size covers the list headers only; their levels follow in the table stream.
    Bytes b{table.b.substr(fcLst)};
    size_t count = static_cast<size_t>(std::max<int16_t>(0, b.i16(0)));
    count = std::min(count, (lcbLst - 2) / kLstfSize);
    size_t p = 2 + count * kLstfSize;
    for (size_t i = 0; i < count && p; ++i) {
      size_t lstf = 2 + i * kLstfSize;
      ListDefinition def;
      int32_t lsid = b.i32(lstf);
      def.abstractId = static_cast<uint32_t>(lsid);
      bool simple = (b.u8(lstf + 26) & 1) != 0;
      int levels = simple ? 1 : 9;
      for (int l = 0; l < levels && p; ++l)
        p = ReadLevel(b, p, static_cast<uint8_t>(l), def.levels[l]);
      abstract.emplace(lsid, def);
    }
  }
  Bytes b{table.b.substr(fcLfo, lcbLfo)};
  size_t count = static_cast<size_t>(std::max(0, b.i32(0)));
  count = std::min(count, (b.size() - 4) / kLfoSize);
  size_t p = 4 + count * kLfoSize; // the override data follows the array
  for (size_t i = 0; i < count; ++i) {
    size_t lfo = 4 + i * kLfoSize;
    int32_t lsid = b.i32(lfo);
    size_t overrides = b.u8(lfo + 12);
    auto it = abstract.find(lsid);
    ListDefinition def = it != abstract.end() ? it->second : ListDefinition{};
    def.abstractId = static_cast<uint32_t>(lsid);
    if (p) {
      p = b.has(p, 4) ? p + 4 : 0; // each override's data starts with a position
      for (size_t o = 0; o < overrides && p; ++o) {
        if (!b.has(p, 8)) {
          p = 0;
          break;
        }
        int32_t startAt = b.i32(p);
        uint32_t flags = b.u32(p + 4);
        uint8_t level = flags & 0x0F;
        p += 8;
        if (level > 8)
          continue;
        if (flags & 0x10)
          def.startOverride[level] = startAt;
        if (flags & 0x20) { // a whole replacement level
          ListLevel replaced = def.levels[level];
          p = ReadLevel(b, p, level, replaced);
          if (p)
            def.levels[level] = replaced;
        }
      }
    }
    out.push_back(std::move(def));
  }
  return out;
}

} // namespace wordproc::doc
