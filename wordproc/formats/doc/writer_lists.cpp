#include "wordproc/formats/doc/writer_lists.h"

#include <algorithm>
#include <map>

#include "wordproc/formats/doc/writer_bytes.h"
#include "wordproc/formats/doc/writer_sprms.h"

namespace wordproc::docwriter {

namespace {

uint8_t Nfc(NumberFormat f) {
  switch (f) {
  case NumberFormat::Decimal:
    return 0;
  case NumberFormat::UpperRoman:
    return 1;
  case NumberFormat::LowerRoman:
    return 2;
  case NumberFormat::UpperLetter:
    return 3;
  case NumberFormat::LowerLetter:
    return 4;
  case NumberFormat::Ordinal:
    return 5;
  case NumberFormat::IdeographDigital:
    return 10;
  case NumberFormat::DecimalFullWidth:
    return 14;
  case NumberFormat::DecimalEnclosedCircle:
    return 18;
  case NumberFormat::DecimalZero:
    return 22;
  case NumberFormat::Bullet:
    return 23;
  case NumberFormat::IdeographTraditional:
    return 30;
  case NumberFormat::IdeographZodiac:
    return 31;
  case NumberFormat::ChineseCounting:
    return 37;
  case NumberFormat::ChineseLegalSimplified:
    return 38;
  case NumberFormat::ChineseCountingThousand:
    return 39;
  case NumberFormat::None:
    return 255;
  }
  return 0;
}

// One level: fixed part, indents, no character properties, then the number text
// in which the characters 0..8 stand for the numbers of levels 1..9.
void Level(Bytes &out, const ListLevel &level) {
  std::u16string text;
  std::string positions;
  for (size_t i = 0; i < level.text.size(); ++i) {
    char16_t c = level.text[i];
    if (c == u'%' && i + 1 < level.text.size() && level.text[i + 1] >= u'1' &&
        level.text[i + 1] <= u'9') {
      text.push_back(static_cast<char16_t>(level.text[i + 1] - u'1'));
      if (positions.size() < 9)
        positions.push_back(static_cast<char>(text.size()));
      ++i;
    } else if (c >= 9) {
      text.push_back(c); // the placeholder characters themselves cannot be written as text
    }
  }
  if (text.size() > 255)
    text.resize(255);
  positions.resize(9, '\0');
  std::string papx;
  Sprm(papx, sprm::PDxaLeft80, level.indent);
  Sprm(papx, sprm::PDxaLeft180, -level.hanging);
  Sprm(papx, sprm::PDxaLeft, level.indent);
  Sprm(papx, sprm::PDxaLeft1, -level.hanging);

  const bool restarts = level.restartAfter >= 0;
  out.i32(level.start);
  out.u8(Nfc(level.format));
  out.u8((std::clamp<int>(level.alignment, 0, 2) & 3) | (level.legal ? 0x04 : 0) |
         (restarts ? 0x08 : 0));
  out.raw(positions);
  out.u8(level.suffix == kTab ? 0 : level.suffix == u' ' ? 1 : 2);
  out.i32(0);
  out.i32(0);
  out.u8(0); // character properties
  out.u8(static_cast<uint32_t>(papx.size()));
  out.u8(restarts ? static_cast<uint32_t>(level.restartAfter + 1) : 0);
  out.u8(0);
  out.raw(papx);
  out.u16(static_cast<uint32_t>(text.size()));
  out.utf16(text);
}

} // namespace

ListTables WriteListTables(const DocumentModel &doc) {
  ListTables t;
  if (doc.lists.empty())
    return t;
  // One list definition per abstract list, in order of first use.
  std::map<uint32_t, int32_t> lsidOf;
  std::vector<const ListDefinition *> abstracts;
  for (const ListDefinition &def : doc.lists)
    if (lsidOf.emplace(def.abstractId, 0x10000000 + static_cast<int32_t>(abstracts.size())).second)
      abstracts.push_back(&def);

  Bytes lst;
  lst.u16(static_cast<uint32_t>(abstracts.size()));
  Bytes lvl;
  for (const ListDefinition *def : abstracts) {
    lst.i32(lsidOf[def->abstractId]);
    lst.i32(0); // template code
    for (int i = 0; i < 9; ++i)
      lst.u16(0x0FFF); // no linked styles
    lst.u8(0);
    lst.u8(0);
    for (const ListLevel &level : def->levels)
      Level(lvl, level);
  }
  t.lists = std::move(lst.data);
  t.levels = std::move(lvl.data);

  Bytes lfo;
  lfo.u32(static_cast<uint32_t>(doc.lists.size()));
  Bytes data;
  for (const ListDefinition &def : doc.lists) {
    uint32_t overrides = 0;
    data.u32(0xFFFFFFFF);
    for (uint32_t i = 0; i < 9; ++i) {
      if (def.startOverride[i] < 0)
        continue;
      ++overrides;
      data.i32(def.startOverride[i]);
      data.u32(i | 0x10); // level, start-at override
    }
    lfo.i32(lsidOf[def.abstractId]);
    lfo.u32(0);
    lfo.u32(0);
    lfo.u8(overrides);
    lfo.u8(0);
    lfo.u8(0);
    lfo.u8(0);
  }
  lfo.raw(data.data);
  t.overrides = std::move(lfo.data);
  return t;
}

} // namespace wordproc::docwriter
