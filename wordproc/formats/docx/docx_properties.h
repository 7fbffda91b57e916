#pragma once
// Reading WordprocessingML property elements (rPr, pPr, sectPr, numbering levels)
// into the model's formats. Each function applies only what the element states, so
// that style chains and direct formatting can be layered by calling it in order.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

#include "wordproc/formats/docx/xml_util.h"
#include "wordproc/model/document.h"

namespace wordproc::docx {

// Theme fonts and the interning of font names into the document.
class FontResolver {
public:
  explicit FontResolver(DocumentModel &doc) : doc_(doc) {}
  // Reads the font scheme of a theme part (a:fontScheme).
  void readTheme(pugi::xml_node themeRoot, const Prefixes &ns);
  uint32_t font(std::string_view utf8Name);
  // "minorHAnsi", "majorEastAsia", ...: the theme's font, or empty when unknown.
  std::string_view themeFont(std::string_view themeName) const;

private:
  DocumentModel &doc_;
  std::string majorLatin_, majorEastAsia_, minorLatin_, minorEastAsia_;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ids_;
};

// A numbering reference of a paragraph (w:numPr); numId 0 switches numbering off.
struct NumberingRef {
  int64_t numId = -1; // -1: not stated
  int ilvl = -1;      // -1: not stated
};

void ApplyRunProperties(pugi::xml_node rPr, const Prefixes &ns, FontResolver &fonts,
                        CharFormat &cf);
// Applies pPr onto pf; numPr goes to num when given. The section and run properties
// inside pPr are left to the caller.
void ApplyParagraphProperties(pugi::xml_node pPr, const Prefixes &ns, ParaFormat &pf,
                              NumberingRef *num);
void ApplyIndentation(pugi::xml_node ind, const Prefixes &ns, ParaFormat &pf);

struct HeaderFooterRefs {
  // Relationship ids; empty when the section states none. [0] default, [1] first, [2] even.
  std::string header[3], footer[3];
};
void ReadSectionProperties(pugi::xml_node sectPr, const Prefixes &ns, SectionFormat &sf,
                           HeaderFooterRefs &refs);

void ReadListLevel(pugi::xml_node lvl, const Prefixes &ns, ListLevel &level);

} // namespace wordproc::docx
