#include "wordproc/formats/docx/docx_properties.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/text.h"
#include "wordproc/formats/docx/docx_values.h"

namespace wordproc::docx {

namespace {

const char *Val(pugi::xml_node node, const Prefixes &ns, std::string_view name = "val") {
  pugi::xml_attribute a = Attr(node, ns.w, name);
  return a ? a.value() : nullptr;
}

std::optional<int64_t> IntVal(pugi::xml_node node, const Prefixes &ns,
                              std::string_view name = "val") {
  return ParseInt(Val(node, ns, name));
}

// A toggle or on/off element: present without w:val means on.
bool OnOff(pugi::xml_node node, const Prefixes &ns) { return ParseOnOff(Val(node, ns), true); }

template <typename T> T Clamp(int64_t v) {
  return static_cast<T>(
      std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

bool Equals(const char *a, std::string_view b) { return a && b == a; }

} // namespace

void FontResolver::readTheme(pugi::xml_node themeRoot, const Prefixes &ns) {
  pugi::xml_node elements = Child(themeRoot, ns.a, "themeElements");
  pugi::xml_node scheme = Child(elements, ns.a, "fontScheme");
  auto read = [&](pugi::xml_node fontGroup, std::string &latin, std::string &eastAsia) {
    latin = Child(fontGroup, ns.a, "latin").attribute("typeface").value();
    eastAsia = Child(fontGroup, ns.a, "ea").attribute("typeface").value();
    if (eastAsia.empty()) {
      // Themes name the East Asian font per script; Chinese documents use "Hans".
      for (pugi::xml_node f = fontGroup.first_child(); f; f = f.next_sibling())
        if (Is(f, ns.a, "font") && std::strcmp(f.attribute("script").value(), "Hans") == 0)
          eastAsia = f.attribute("typeface").value();
    }
  };
  read(Child(scheme, ns.a, "majorFont"), majorLatin_, majorEastAsia_);
  read(Child(scheme, ns.a, "minorFont"), minorLatin_, minorEastAsia_);
}

uint32_t FontResolver::font(std::string_view utf8Name) {
  auto it = ids_.find(utf8Name);
  if (it != ids_.end())
    return it->second;
  uint32_t id = doc_.font(quillmark::Utf8ToUtf16(utf8Name));
  ids_.emplace(std::string(utf8Name), id);
  return id;
}

std::string_view FontResolver::themeFont(std::string_view name) const {
  const bool major = name.starts_with("major");
  const bool eastAsia = name.ends_with("EastAsia");
  if (major)
    return eastAsia ? majorEastAsia_ : majorLatin_;
  if (name.starts_with("minor"))
    return eastAsia ? minorEastAsia_ : minorLatin_;
  return {};
}

void ApplyRunProperties(pugi::xml_node rPr, const Prefixes &ns, FontResolver &fonts,
                        CharFormat &cf) {
  for (pugi::xml_node e = rPr.first_child(); e; e = e.next_sibling()) {
    std::string_view name = LocalName(e, ns.w);
    if (name.empty())
      continue;
    switch (name[0]) {
    case 'r':
      if (name == "rFonts") {
        // One pass over the attributes; a theme attribute outranks the plain name.
        const char *ascii = nullptr, *hAnsi = nullptr, *eastAsia = nullptr;
        const char *asciiTheme = nullptr, *hAnsiTheme = nullptr, *eastAsiaTheme = nullptr;
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
          std::string_view local = LocalName(a.name(), ns.w);
          if (local.empty())
            local = a.name();
          if (local == "ascii")
            ascii = a.value();
          else if (local == "hAnsi")
            hAnsi = a.value();
          else if (local == "eastAsia")
            eastAsia = a.value();
          else if (local == "asciiTheme")
            asciiTheme = a.value();
          else if (local == "hAnsiTheme")
            hAnsiTheme = a.value();
          else if (local == "eastAsiaTheme")
            eastAsiaTheme = a.value();
        }
        auto pick = [&](const char *theme, const char *plain) -> std::string_view {
          if (theme) {
            std::string_view f = fonts.themeFont(theme);
            if (!f.empty())
              return f;
          }
          if (plain && *plain)
            return plain;
          return {};
        };
        std::string_view latin = pick(asciiTheme, ascii);
        if (latin.empty())
          latin = pick(hAnsiTheme, hAnsi);
        std::string_view eastAsiaName = pick(eastAsiaTheme, eastAsia);
        if (!latin.empty())
          cf.fontAscii = fonts.font(latin);
        if (!eastAsiaName.empty())
          cf.fontEastAsia = fonts.font(eastAsiaName);
      }
      break;
    case 'b':
      if (name == "b")
        cf.bold = OnOff(e, ns);
      break;
    case 'i':
      if (name == "i")
        cf.italic = OnOff(e, ns);
      break;
    case 's':
      if (name == "sz") {
        if (auto v = IntVal(e, ns); v && *v > 0)
          cf.sizeHalfPoints = Clamp<uint16_t>(std::min<int64_t>(*v, 3276));
      } else if (name == "strike") {
        cf.strike = OnOff(e, ns);
      }
      break;
    case 'd':
      // The model has one strikethrough; a double one is still struck through.
      if (name == "dstrike" && OnOff(e, ns))
        cf.strike = true;
      break;
    case 'u':
      if (name == "u") {
        const char *v = Val(e, ns);
        cf.underline = static_cast<uint8_t>(v ? UnderlineFromName(v) : 1);
      }
      break;
    case 'v':
      if (name == "vertAlign") {
        const char *v = Val(e, ns);
        cf.vertAlign = Equals(v, "superscript") ? 1 : Equals(v, "subscript") ? 2 : 0;
      }
      break;
    case 'c':
      if (name == "color") {
        const char *v = Val(e, ns);
        if (v)
          cf.color = ParseColor(v);
      }
      break;
    default:
      break;
    }
  }
}

namespace {

// The attributes of an element by local name, gathered in one pass: property
// elements carry several each, and looking them up one by one dominates reading.
template <size_t N> struct Attributes {
  const char *values[N] = {};
  Attributes(pugi::xml_node e, const Prefixes &ns, const std::string_view (&names)[N]) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      std::string_view local = LocalName(a.name(), ns.w);
      if (local.empty())
        local = a.name();
      for (size_t i = 0; i < N; ++i)
        if (local == names[i]) {
          values[i] = a.value();
          break;
        }
    }
  }
  std::optional<int64_t> integer(size_t i) const { return ParseInt(values[i]); }
};

} // namespace

void ApplyIndentation(pugi::xml_node ind, const Prefixes &ns, ParaFormat &pf) {
  static constexpr std::string_view kNames[] = {
      "left",       "start",    "right",   "end",       "leftChars",    "startChars",
      "rightChars", "endChars", "hanging", "firstLine", "hangingChars", "firstLineChars"};
  const Attributes a(ind, ns, kNames);
  auto either = [&](size_t i, size_t j) { return a.values[i] ? a.integer(i) : a.integer(j); };
  if (auto v = either(0, 1))
    pf.leftIndent = Clamp<int32_t>(*v);
  if (auto v = either(2, 3))
    pf.rightIndent = Clamp<int32_t>(*v);
  if (auto v = either(4, 5))
    pf.charLeftIndent = Clamp<int32_t>(*v);
  if (auto v = either(6, 7))
    pf.charRightIndent = Clamp<int32_t>(*v);
  // A hanging indent outranks a first-line indent stated beside it.
  if (auto v = a.integer(8))
    pf.firstLineIndent = Clamp<int32_t>(-*v);
  else if (auto f = a.integer(9))
    pf.firstLineIndent = Clamp<int32_t>(*f);
  if (auto v = a.integer(10))
    pf.charFirstLineIndent = Clamp<int32_t>(-*v);
  else if (auto f = a.integer(11))
    pf.charFirstLineIndent = Clamp<int32_t>(*f);
}

namespace {

void ApplySpacing(pugi::xml_node spacing, const Prefixes &ns, ParaFormat &pf) {
  static constexpr std::string_view kNames[] = {
      "before",           "after", "beforeLines", "afterLines", "beforeAutospacing",
      "afterAutospacing", "line",  "lineRule"};
  const Attributes a(spacing, ns, kNames);
  if (auto v = a.integer(0))
    pf.spaceBefore = Clamp<int32_t>(*v);
  if (auto v = a.integer(1))
    pf.spaceAfter = Clamp<int32_t>(*v);
  if (auto v = a.integer(2))
    pf.lineUnitBefore = Clamp<int32_t>(*v);
  if (auto v = a.integer(3))
    pf.lineUnitAfter = Clamp<int32_t>(*v);
  if (a.values[4])
    pf.spaceBeforeAuto = ParseOnOff(a.values[4]);
  if (a.values[5])
    pf.spaceAfterAuto = ParseOnOff(a.values[5]);
  auto line = a.integer(6);
  const char *rule = a.values[7];
  if (!line)
    return;
  int32_t value = Clamp<int32_t>(*line);
  if (Equals(rule, "exact")) {
    pf.lineRule = kLineSpaceExactly;
    pf.lineSpacing = std::abs(value);
  } else if (Equals(rule, "atLeast")) {
    pf.lineRule = kLineSpaceAtLeast;
    pf.lineSpacing = std::abs(value);
  } else {
    // "auto": 240ths of a line; Word names the common multiples.
    pf.lineSpacing = value;
    pf.lineRule = value == 240   ? kLineSpaceSingle
                  : value == 360 ? kLineSpace1pt5
                  : value == 480 ? kLineSpaceDouble
                                 : kLineSpaceMultiple;
  }
}

void ApplyBorder(pugi::xml_node e, const Prefixes &ns, Border &border) {
  const char *style = Val(e, ns);
  border.lineStyle = static_cast<int8_t>(style ? BorderStyleFromName(style) : 0);
  if (auto v = IntVal(e, ns, "sz"))
    border.widthEighths = static_cast<uint8_t>(std::clamp<int64_t>(*v, 0, 255));
  if (auto v = IntVal(e, ns, "space"))
    border.spacePoints = static_cast<uint8_t>(std::clamp<int64_t>(*v, 0, 255));
  if (const char *c = Val(e, ns, "color"))
    border.color = ParseColor(c);
}

} // namespace

void ApplyParagraphProperties(pugi::xml_node pPr, const Prefixes &ns, ParaFormat &pf,
                              NumberingRef *num) {
  for (pugi::xml_node e = pPr.first_child(); e; e = e.next_sibling()) {
    std::string_view name = LocalName(e, ns.w);
    if (name.empty())
      continue;
    if (name == "jc") {
      const char *v = Val(e, ns);
      if (!v)
        continue;
      std::string_view jc(v);
      if (jc == "center")
        pf.alignment = kAlignCenter;
      else if (jc == "right" || jc == "end")
        pf.alignment = kAlignRight;
      else if (jc == "both" || jc == "lowKashida" || jc == "mediumKashida" || jc == "highKashida")
        pf.alignment = kAlignJustify;
      else if (jc == "distribute" || jc == "thaiDistribute")
        pf.alignment = kAlignDistribute;
      else
        pf.alignment = kAlignLeft;
    } else if (name == "ind") {
      ApplyIndentation(e, ns, pf);
    } else if (name == "spacing") {
      ApplySpacing(e, ns, pf);
    } else if (name == "widowControl") {
      pf.widowControl = OnOff(e, ns);
    } else if (name == "keepNext") {
      pf.keepWithNext = OnOff(e, ns);
    } else if (name == "keepLines") {
      pf.keepTogether = OnOff(e, ns);
    } else if (name == "pageBreakBefore") {
      pf.pageBreakBefore = OnOff(e, ns);
    } else if (name == "suppressLineNumbers") {
      pf.noLineNumber = OnOff(e, ns);
    } else if (name == "suppressAutoHyphens") {
      pf.hyphenation = !OnOff(e, ns);
    } else if (name == "adjustRightInd") {
      pf.autoAdjustRightIndent = OnOff(e, ns);
    } else if (name == "snapToGrid") {
      pf.disableLineHeightGrid = !OnOff(e, ns);
    } else if (name == "kinsoku") {
      pf.farEastLineBreakControl = OnOff(e, ns);
    } else if (name == "wordWrap") {
      pf.wordWrap = OnOff(e, ns);
    } else if (name == "overflowPunct") {
      pf.hangingPunctuation = OnOff(e, ns);
    } else if (name == "topLinePunct") {
      pf.halfWidthPunctuationOnTopOfLine = OnOff(e, ns);
    } else if (name == "autoSpaceDE") {
      pf.addSpaceBetweenFarEastAndAlpha = OnOff(e, ns);
    } else if (name == "autoSpaceDN") {
      pf.addSpaceBetweenFarEastAndDigit = OnOff(e, ns);
    } else if (name == "textAlignment") {
      const char *v = Val(e, ns);
      std::string_view a = v ? v : "auto";
      pf.baseLineAlignment = a == "top"        ? 0
                             : a == "center"   ? 1
                             : a == "baseline" ? 2
                             : a == "bottom"   ? 3
                                               : 4;
    } else if (name == "outlineLvl") {
      if (auto v = IntVal(e, ns))
        pf.outlineLevel = static_cast<int8_t>(*v >= 0 && *v <= 8 ? *v + 1 : 10);
    } else if (name == "pBdr") {
      for (pugi::xml_node b = e.first_child(); b; b = b.next_sibling()) {
        std::string_view side = LocalName(b, ns.w);
        if (side == "top")
          ApplyBorder(b, ns, pf.borders[kBorderTop]);
        else if (side == "left" || side == "start")
          ApplyBorder(b, ns, pf.borders[kBorderLeft]);
        else if (side == "bottom")
          ApplyBorder(b, ns, pf.borders[kBorderBottom]);
        else if (side == "right" || side == "end")
          ApplyBorder(b, ns, pf.borders[kBorderRight]);
      }
    } else if (name == "numPr" && num) {
      if (auto v = IntVal(Child(e, ns.w, "numId"), ns))
        num->numId = *v;
      if (auto v = IntVal(Child(e, ns.w, "ilvl"), ns))
        num->ilvl = static_cast<int>(std::clamp<int64_t>(*v, 0, 8));
    }
  }
}

void ReadSectionProperties(pugi::xml_node sectPr, const Prefixes &ns, SectionFormat &sf,
                           HeaderFooterRefs &refs) {
  for (pugi::xml_node e = sectPr.first_child(); e; e = e.next_sibling()) {
    std::string_view name = LocalName(e, ns.w);
    if (name.empty())
      continue;
    if (name == "headerReference" || name == "footerReference") {
      const char *type = Val(e, ns, "type");
      int slot = Equals(type, "first") ? 1 : Equals(type, "even") ? 2 : 0;
      pugi::xml_attribute id = Attr(e, ns.r, "id");
      (name == "headerReference" ? refs.header : refs.footer)[slot] = id.value();
    } else if (name == "type") {
      const char *v = Val(e, ns);
      std::string_view t = v ? v : "nextPage";
      sf.start = t == "continuous"   ? kSectionContinuous
                 : t == "nextColumn" ? kSectionNewColumn
                 : t == "evenPage"   ? kSectionEvenPage
                 : t == "oddPage"    ? kSectionOddPage
                                     : kSectionNewPage;
    } else if (name == "pgSz") {
      if (auto v = IntVal(e, ns, "w"); v && *v > 0)
        sf.pageWidth = Clamp<int32_t>(*v);
      if (auto v = IntVal(e, ns, "h"); v && *v > 0)
        sf.pageHeight = Clamp<int32_t>(*v);
      sf.orientation = Equals(Val(e, ns, "orient"), "landscape") ? 1 : 0;
    } else if (name == "pgMar") {
      if (auto v = IntVal(e, ns, "top"))
        sf.topMargin = Clamp<int32_t>(*v);
      if (auto v = IntVal(e, ns, "bottom"))
        sf.bottomMargin = Clamp<int32_t>(*v);
      if (auto v = IntVal(e, ns, "left"))
        sf.leftMargin = Clamp<int32_t>(*v);
      if (auto v = IntVal(e, ns, "right"))
        sf.rightMargin = Clamp<int32_t>(*v);
      if (auto v = IntVal(e, ns, "gutter"))
        sf.gutter = Clamp<int32_t>(*v);
      if (auto v = IntVal(e, ns, "header"))
        sf.headerDistance = Clamp<int32_t>(*v);
      if (auto v = IntVal(e, ns, "footer"))
        sf.footerDistance = Clamp<int32_t>(*v);
    } else if (name == "pgNumType") {
      if (const char *v = Val(e, ns, "fmt"))
        sf.pageNumbers.numberStyle = PageNumberStyleFromName(v);
      if (auto v = IntVal(e, ns, "start")) {
        sf.pageNumbers.restartNumbering = true;
        sf.pageNumbers.startingNumber = Clamp<int32_t>(*v);
      }
      if (auto v = IntVal(e, ns, "chapStyle")) {
        sf.pageNumbers.includeChapterNumber = true;
        sf.pageNumbers.headingLevelForChapter = Clamp<int32_t>(*v);
      }
      if (const char *v = Val(e, ns, "chapSep"))
        sf.pageNumbers.chapterPageSeparator = ChapterSeparatorFromName(v);
    } else if (name == "cols") {
      int64_t count = 0;
      for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        if (Is(c, ns.w, "col"))
          ++count;
      if (auto v = IntVal(e, ns, "num"))
        count = *v;
      sf.columns.count = static_cast<int16_t>(std::clamp<int64_t>(count, 1, 45));
      if (auto v = IntVal(e, ns, "space"))
        sf.columns.spacing = Clamp<int32_t>(*v);
      sf.columns.lineBetween = ParseOnOff(Val(e, ns, "sep"), false);
      sf.columns.evenlySpaced = ParseOnOff(Val(e, ns, "equalWidth"), true);
    } else if (name == "docGrid") {
      const char *v = Val(e, ns, "type");
      std::string_view t = v ? v : "default";
      sf.layoutMode = t == "lines" ? 2 : t == "linesAndChars" ? 1 : t == "snapToChars" ? 3 : 0;
      if (auto p = IntVal(e, ns, "linePitch"); p && *p > 0)
        sf.linePitch = Clamp<int32_t>(*p);
    } else if (name == "titlePg") {
      sf.differentFirstPage = OnOff(e, ns);
    } else if (name == "rtlGutter") {
      if (OnOff(e, ns))
        sf.gutterPos = 2;
    }
  }
}

void ReadListLevel(pugi::xml_node lvl, const Prefixes &ns, ListLevel &level) {
  for (pugi::xml_node e = lvl.first_child(); e; e = e.next_sibling()) {
    std::string_view name = LocalName(e, ns.w);
    if (name.empty()) {
      // Word 2010 wraps custom number formats in mc:AlternateContent; the fallback
      // carries a plain one.
      if (Is(e, ns.mc, "AlternateContent"))
        if (pugi::xml_node fmt = Child(Child(e, ns.mc, "Fallback"), ns.w, "numFmt"))
          if (const char *v = Val(fmt, ns))
            level.format = ListFormatFromName(v);
      continue;
    }
    if (name == "start") {
      if (auto v = IntVal(e, ns))
        level.start = Clamp<int32_t>(*v);
    } else if (name == "numFmt") {
      if (const char *v = Val(e, ns))
        level.format = ListFormatFromName(v);
    } else if (name == "lvlText") {
      const char *v = Val(e, ns);
      level.text = quillmark::Utf8ToUtf16(v ? v : "");
    } else if (name == "suff") {
      const char *v = Val(e, ns);
      level.suffix = Equals(v, "space") ? u' ' : Equals(v, "nothing") ? u'\0' : kTab;
    } else if (name == "isLgl") {
      level.legal = OnOff(e, ns);
    } else if (name == "lvlRestart") {
      // One-based level after which numbering restarts; 0 (never) has no model value.
      if (auto v = IntVal(e, ns); v && *v >= 1 && *v <= 9)
        level.restartAfter = static_cast<int8_t>(*v - 1);
    } else if (name == "lvlJc") {
      const char *v = Val(e, ns);
      level.alignment = Equals(v, "center")                        ? kAlignCenter
                        : (Equals(v, "right") || Equals(v, "end")) ? kAlignRight
                                                                   : kAlignLeft;
    } else if (name == "pPr") {
      if (pugi::xml_node ind = Child(e, ns.w, "ind")) {
        ParaFormat pf;
        pf.leftIndent = level.indent;
        pf.firstLineIndent = -level.hanging;
        ApplyIndentation(ind, ns, pf);
        level.indent = pf.leftIndent;
        level.hanging = -pf.firstLineIndent;
      }
    }
  }
}

} // namespace wordproc::docx
