/*
 * Turns the text form of a package into parts and back, packs parts into a ZIP through the
 * engine's writer, unpacks seed archives, and implements the fuzzer's custom mutation and
 * crossover. MutateParts and CrossParts both split their input with SplitParts, change the parts,
 * and join them again with JoinParts, so every output is again a valid text input. The XML changes
 * work on raw strings through a small tag scanner (TagEnd, ElementAt, RandomStartTag,
 * RandomBoundary) rather than a parser, so malformed content is still mutated. All randomness
 * comes from the caller's std::minstd_rand, so a given seed and input always produce the same
 * output.
 */
#include "fuzz/docx_parts.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "wordproc/formats/docx/zip_package.h"

namespace fuzz {

namespace {

// Marks a part line at the very start of the input.
constexpr std::string_view kMark = "@@part ";
// Marks every later part line; its leading newline belongs to the separator, not to the previous
// part's content.
constexpr std::string_view kNextMark = "\n@@part ";
// The name given to bytes that come before any part line, and the part that PickPart favours.
constexpr std::string_view kMainPart = "word/document.xml";

// Returns 0 for n == 0 so callers never divide by zero, but indexing with that 0 still needs a
// non-empty container.
size_t Pick(std::minstd_rand &rng, size_t n) { return n ? rng() % n : 0; }

// Deduces the array length from its type, so adding entries to the tables below needs no other
// change.
template <typename T, size_t N> const T &PickOf(std::minstd_rand &rng, const T (&items)[N]) {
  return items[Pick(rng, N)];
}

// Names a reader looks for; renaming a part to one of them moves it into play.
constexpr std::string_view kKnownNames[] = {
    "[Content_Types].xml",   "_rels/.rels",
    "word/document.xml",     "word/_rels/document.xml.rels",
    "word/styles.xml",       "word/numbering.xml",
    "word/settings.xml",     "word/header1.xml",
    "word/footer1.xml",      "word/_rels/header1.xml.rels",
    "word/theme/theme1.xml", "word/media/image1.png",
    "word/media/image2.emf", "docProps/core.xml",
    "docProps/app.xml",      "word/footnotes.xml",
    "word/document2.xml",    "customXml/item1.xml",
};

// Attribute values that numbers, enumerations and references choke on.
constexpr std::string_view kAwkwardValues[] = {
    "0",
    "-1",
    "1",
    "-2147483648",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "99999999999999999999",
    "-0",
    "1e308",
    "-1e308",
    "NaN",
    "inf",
    "0x10",
    "",
    " ",
    "auto",
    "nil",
    "none",
    "true",
    "false",
    "on",
    "off",
    "1.5",
    "-1.5",
    "9pt",
    "-12.5pt",
    "1in",
    "100%",
    "-100%",
    "#FF0000",
    "FFFFFF",
    "zzzzzz",
    "rId1",
    "rId999",
    "../../x",
    "/word/document.xml",
    "media/image1.png",
    "\xF0\x9F\x98\x80",
    "\xEF\xBF\xBF",
    "%1.%2.%3.%4.%5.%6.%7.%8.%9.%10",
    "&amp;&lt;",
    "&#0;",
    "&#xD800;",
    "position:absolute;width:-5pt;height:1e9pt;rotation:-370;margin-left:nan",
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
};

// Pieces of WordprocessingML (and of the package around it) for the places where
// a document's structure can go wrong: tables, fields, lists, sections, drawings.
constexpr std::string_view kSnippets[] = {
    "<w:p><w:r><w:t>x</w:t></w:r></w:p>",
    "<w:r><w:t xml:space=\"preserve\"> \xE6\x96\x87\xE5\xAD\x97 </w:t></w:r>",
    "<w:r><w:tab/><w:br/><w:br w:type=\"page\"/><w:br w:type=\"column\"/><w:cr/></w:r>",
    "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>",
    "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>",
    "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>",
    "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>",
    "<w:fldSimple w:instr=\"NUMPAGES\"><w:r><w:t>1</w:t></w:r></w:fldSimple>",
    "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:tcPr>"
    "<w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>",
    "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:p/></w:tc></w:tr>",
    "<w:tc><w:p/></w:tc>",
    "<w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:tc>",
    "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>",
    "<w:pPr><w:numPr><w:ilvl w:val=\"8\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>",
    "<w:pPr><w:sectPr><w:type w:val=\"continuous\"/><w:pgSz w:w=\"0\" w:h=\"0\"/>"
    "<w:cols w:num=\"3\"/></w:sectPr></w:pPr>",
    "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
    "<w:footerReference w:type=\"first\" r:id=\"rId2\"/><w:titlePg/>"
    "<w:pgMar w:top=\"-1440\" w:left=\"0\" w:gutter=\"99999\"/>"
    "<w:pgNumType w:fmt=\"numberInDash\" w:start=\"-3\"/></w:sectPr>",
    "<w:rPr><w:b/><w:i w:val=\"0\"/><w:sz w:val=\"0\"/><w:rFonts "
    "w:eastAsia=\"\xE5\xAE\x8B\xE4\xBD\x93\""
    " w:ascii=\"Arial\" w:asciiTheme=\"minorHAnsi\"/><w:color w:val=\"FF0000\"/>"
    "<w:vertAlign w:val=\"superscript\"/><w:u w:val=\"double\"/><w:vanish/></w:rPr>",
    "<w:pPr><w:spacing w:line=\"0\" w:lineRule=\"exact\" w:before=\"-5\" w:beforeLines=\"100\"/>"
    "<w:ind w:left=\"-9999\" w:hanging=\"99999\" w:firstLineChars=\"200\"/>"
    "<w:jc w:val=\"distribute\"/><w:outlineLvl w:val=\"12\"/>"
    "<w:pBdr><w:top w:val=\"single\" w:sz=\"255\" w:space=\"99\"/></w:pBdr></w:pPr>",
    "<w:r><w:drawing><wp:inline><wp:extent cx=\"-1\" cy=\"99999999999\"/>"
    "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData>"
    "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
    "<pic:blipFill><a:blip r:embed=\"rId1\"/></pic:blipFill></pic:pic></a:graphicData>"
    "</a:graphic></wp:inline></w:drawing></w:r>",
    "<w:r><w:drawing><wp:anchor behindDoc=\"1\"><wp:positionH relativeFrom=\"page\">"
    "<wp:posOffset>-99999999</wp:posOffset></wp:positionH><wp:extent cx=\"5\" cy=\"5\"/>"
    "<wp:wrapNone/></wp:anchor></w:drawing></w:r>",
    "<w:r><w:pict><v:shape style=\"position:absolute;width:100pt;height:-5pt;rotation:370\">"
    "<v:imagedata r:id=\"rId1\" gain=\"-1\" blacklevel=\"9f\"/>"
    "<v:textpath string=\"\xE6\xB0\xB4\xE5\x8D\xB0\" "
    "style=\"font-family:&quot;x&quot;;font-size:0\"/>"
    "</v:shape></w:pict></w:r>",
    "<w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:bookmarkEnd w:id=\"0\"/>",
    "<w:bookmarkEnd w:id=\"7\"/>",
    "<w:bookmarkStart w:id=\"7\" w:name=\"_Toc1\"/>",
    "<w:hyperlink r:id=\"rId3\" w:anchor=\"b\"><w:r><w:t>link</w:t></w:r></w:hyperlink>",
    "<w:ins><w:r><w:t>ins</w:t></w:r></w:ins><w:del><w:r><w:delText>del</w:delText></w:r></w:del>",
    "<w:sdt><w:sdtContent><w:p/></w:sdtContent></w:sdt>",
    "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:r/></mc:Choice><mc:Fallback><w:r>"
    "<w:t>f</w:t></w:r></mc:Fallback></mc:AlternateContent>",
    "<w:smartTag><w:r><w:t>s</w:t></w:r></w:smartTag>",
    "<w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/><w:noBreakHyphen/><w:softHyphen/></w:r>",
    "<w:txbxContent><w:p/></w:txbxContent>",
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\">"
    "<w:startOverride w:val=\"-5\"/></w:lvlOverride></w:num>",
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"9\"><w:start w:val=\"0\"/>"
    "<w:numFmt w:val=\"chineseCounting\"/><w:lvlText w:val=\"%10%1.\"/><w:suff w:val=\"space\"/>"
    "</w:lvl></w:abstractNum>",
    "<w:style w:type=\"paragraph\" w:styleId=\"a\"><w:basedOn w:val=\"a\"/><w:pPr><w:numPr>"
    "<w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>",
    "<w:pStyle w:val=\"a\"/>",
    "<w:rStyle w:val=\"a\"/>",
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>",
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
    "Target=\"../word/document.xml\"/>",
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"http://x/\" TargetMode=\"External\"/>",
    "<Relationship Id=\"rId4\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
    "Target=\"numbering.xml\"/>",
    "<!DOCTYPE x [<!ENTITY e \"eeeeeeeeee\">]>",
    "&e;",
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
    "<![CDATA[<w:p>]]>",
    "<!-- <w:p> -->",
};

// Bytes of 0x80 and above count as name starts so UTF-8 names qualify; '/', '?' and '!' do not, so
// end tags, processing instructions, comments, CDATA and DOCTYPE are never picked as elements.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Characters that can follow an element name in a tag, so "<w:pPr" is not taken as a "<w:p" tag.
bool EndsName(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// One past the '>' of the tag opened at lt, skipping quoted values; npos if open.
size_t TagEnd(const std::string &s, size_t lt) {
  // Non-zero while inside a quoted attribute value, so a '>' in a value does not end the tag; an
  // unclosed quote makes the result npos.
  char quote = 0;
  for (size_t i = lt + 1; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string::npos;
}

// A half-open byte range [begin, end) of a part's content.
struct Span {
  size_t begin = 0, end = 0;
  size_t size() const { return end - begin; }
};

// A start tag at or after a random place (wrapping around); npos when none.
size_t RandomStartTag(const std::string &s, std::minstd_rand &rng) {
  // Nothing to pick from an empty string, and Pick would return 0 anyway.
  if (s.empty())
    return std::string::npos;
  size_t from = Pick(rng, s.size());
  // The first pass searches from the random place to the end; the second restarts at 0 to cover
  // the part before it.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = s.find('<', from); i != std::string::npos; i = s.find('<', i + 1))
      if (i + 1 < s.size() && IsNameStart(s[i + 1]))
        return i;
    from = 0;
  }
  return std::string::npos;
}

// The element whose start tag begins at lt, up to its matching end tag; just the
// start tag when it is empty or never closed.
Span ElementAt(const std::string &s, size_t lt) {
  // The name runs to the first whitespace, '/' or '>', so "<w:p w:x=\"1\">" gives "w:p".
  size_t nameEnd = lt + 1;
  while (nameEnd < s.size() && !EndsName(s[nameEnd]))
    ++nameEnd;
  const std::string name = s.substr(lt + 1, nameEnd - lt - 1);
  size_t tagEnd = TagEnd(s, lt);
  // An unterminated start tag takes everything to the end of the string as its element.
  if (tagEnd == std::string::npos)
    return {lt, s.size()};
  // tagEnd - 2 is the byte before '>', so "<w:br/>" is a complete element on its own.
  if (s[tagEnd - 2] == '/')
    return {lt, tagEnd};
  // Counts open same-name elements so that nested ones, as in
  // "<w:tbl>...<w:tbl>...</w:tbl></w:tbl>", match their own end tags.
  int depth = 1;
  size_t p = tagEnd;
  while (true) {
    size_t q = s.find('<', p);
    if (q == std::string::npos)
      return {lt, tagEnd};
    // A same-name start tag deepens the nesting unless it is self-closing; an unterminated one
    // ends the search with just the outer start tag.
    if (s.compare(q + 1, name.size(), name) == 0 && q + 1 + name.size() < s.size() &&
        EndsName(s[q + 1 + name.size()])) {
      size_t e = TagEnd(s, q);
      if (e == std::string::npos)
        return {lt, tagEnd};
      if (s[e - 2] != '/')
        ++depth;
      p = e;
    } else if (q + 2 + name.size() < s.size() && s[q + 1] == '/' &&
               s.compare(q + 2, name.size(), name) == 0 && EndsName(s[q + 2 + name.size()])) {
      // End tags are not scanned for quotes; the first '>' ends them.
      size_t e = s.find('>', q);
      if (e == std::string::npos)
        return {lt, tagEnd};
      p = e + 1;
      // The matching end tag is the one that brings depth back to zero; the span then includes its
      // '>'.
      if (--depth == 0)
        return {lt, p};
    } else {
      // Any other '<' is skipped one byte at a time, so other elements' tags are passed over.
      p = q + 1;
    }
  }
}

// A place between tags (before a random '<'), or the end.
size_t RandomBoundary(const std::string &s, std::minstd_rand &rng) {
  if (s.empty())
    return 0;
  // The first '<' at or after a random place, so insertions land before a tag and never inside
  // one; with no '<' left the end of the string is used.
  size_t at = s.find('<', Pick(rng, s.size()));
  return at == std::string::npos ? s.size() : at;
}

// Fails only when the string has no start tag at all; otherwise out may be a whole element or just
// a start tag.
bool RandomElement(const std::string &s, std::minstd_rand &rng, Span &out) {
  size_t lt = RandomStartTag(s, rng);
  if (lt == std::string::npos)
    return false;
  out = ElementAt(s, lt);
  return true;
}

// One structural change to an XML part; false when the part offers no place for it.
bool MutateXml(std::string &s, const std::vector<Part> &parts, std::minstd_rand &rng) {
  Span e;
  // Eight cases with equal odds; each returns false without touching s when it finds no place to
  // work.
  switch (Pick(rng, 8)) {
  case 0: // duplicate an element
    if (!RandomElement(s, rng, e))
      return false;
    // The copy goes right after the original, so the duplicate stays in the same parent.
    s.insert(e.end, s.substr(e.begin, e.size()));
    return true;
  case 1: // delete an element
    if (!RandomElement(s, rng, e))
      return false;
    s.erase(e.begin, e.size());
    return true;
  case 2: { // move an element elsewhere
    if (!RandomElement(s, rng, e))
      return false;
    std::string moved = s.substr(e.begin, e.size());
    // The insertion point is chosen after erasing, so it refers to the shortened string and cannot
    // fall inside the moved range.
    s.erase(e.begin, e.size());
    s.insert(RandomBoundary(s, rng), moved);
    return true;
  }
  case 3: { // copy an element of any part here
    // from may be s itself, since s is one of parts' contents; the substr copy is taken before s
    // is changed.
    const std::string &from = parts[Pick(rng, parts.size())].content;
    if (!RandomElement(from, rng, e))
      return false;
    std::string copy = from.substr(e.begin, e.size());
    s.insert(RandomBoundary(s, rng), copy);
    return true;
  }
  case 4: { // an attribute value swapped for an awkward one or one from elsewhere
    // Only double-quoted values are found; if none follows the random place, the search restarts
    // at the beginning.
    size_t at = s.find("=\"", Pick(rng, s.size()));
    if (at == std::string::npos)
      at = s.find("=\"");
    if (at == std::string::npos)
      return false;
    // at + 2 is the first byte of the value and close its closing quote; an unclosed quote gives
    // up.
    size_t close = s.find('"', at + 2);
    if (close == std::string::npos)
      return false;
    std::string value;
    // One time in four the value is copied from another attribute in the same part; if none is
    // found from the random place, value stays empty and the attribute is emptied.
    if (rng() % 4 == 0) {
      size_t other = s.find("=\"", Pick(rng, s.size()));
      size_t otherClose = other == std::string::npos ? other : s.find('"', other + 2);
      if (otherClose != std::string::npos)
        value = s.substr(other + 2, otherClose - other - 2);
    } else {
      value = PickOf(rng, kAwkwardValues);
    }
    // For value="12" with at on '=', the replaced range is the two bytes 1 and 2; the quotes stay.
    s.replace(at + 2, close - at - 2, value);
    return true;
  }
  case 5: // a snippet of WordprocessingML between tags
    // Snippets are not checked against their surroundings, so they can land in any part, including
    // relationship files.
    s.insert(RandomBoundary(s, rng), PickOf(rng, kSnippets));
    return true;
  case 6: { // an element wrapped in another copy of its start and end tag (nesting)
    if (!RandomElement(s, rng, e))
      return false;
    size_t tagEnd = TagEnd(s, e.begin);
    // Rejects an unterminated start tag and a self-closing element, since neither has an end tag
    // to pair with a copy.
    if (tagEnd == std::string::npos || tagEnd > e.end || s[tagEnd - 2] == '/')
      return false;
    size_t nameEnd = e.begin + 1;
    while (nameEnd < s.size() && !EndsName(s[nameEnd]))
      ++nameEnd;
    std::string open = s.substr(e.begin, tagEnd - e.begin);
    std::string close = "</" + s.substr(e.begin + 1, nameEnd - e.begin - 1) + ">";
    // The end tag is inserted first so that e.begin is still correct for the start tag; "<w:p
    // a=\"1\">x</w:p>" becomes "<w:p a=\"1\"><w:p a=\"1\">x</w:p></w:p>".
    s.insert(e.end, close);
    s.insert(e.begin, open);
    return true;
  }
  default: { // an element unwrapped: its start and end tag gone, its children kept
    if (!RandomElement(s, rng, e))
      return false;
    size_t tagEnd = TagEnd(s, e.begin);
    // tagEnd == e.end means the span is only a start tag (empty or never closed), which has
    // nothing to unwrap.
    if (tagEnd == std::string::npos || tagEnd >= e.end)
      return false;
    // The last "</" inside the span is the element's own end tag, because ElementAt ends the span
    // at its '>'.
    size_t closeAt = s.rfind("</", e.end - 1);
    if (closeAt == std::string::npos || closeAt < tagEnd)
      return false;
    // The end tag is removed first so the start tag's offsets stay valid;
    // "<w:r><w:t>x</w:t></w:r>" becomes "<w:t>x</w:t>".
    s.erase(closeAt, e.end - closeAt);
    s.erase(e.begin, tagEnd - e.begin);
    return true;
  }
  }
}

// A newline in a name would end the part line and split the part in the text form, so it is
// replaced by '_'.
std::string CleanName(std::string name) {
  std::replace(name.begin(), name.end(), '\n', '_');
  return name;
}

// One change to the set of parts.
void MutatePartList(std::vector<Part> &parts, std::minstd_rand &rng, ByteMutator mutateBytes) {
  // Requires a non-empty parts; the index is drawn before the case so every case works on the same
  // part.
  const size_t i = Pick(rng, parts.size());
  switch (Pick(rng, 5)) {
  case 0:
    // The last part is never removed, so the input keeps at least one part.
    if (parts.size() > 1)
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  case 1:
    // Adds a copy of part i's content under a known name, which may duplicate a name already
    // present.
    parts.push_back({std::string(PickOf(rng, kKnownNames)), parts[i].content});
    break;
  case 2:
    parts[i].name = PickOf(rng, kKnownNames);
    break;
  case 3: {
    std::string &name = parts[i].name;
    const size_t size = name.size();
    // Gives the byte mutator 16 bytes of room to grow the name; the resize back to its result
    // drops the unused room.
    name.resize(size + 16);
    name.resize(mutateBytes(reinterpret_cast<uint8_t *>(name.data()), size, name.size()));
    name = CleanName(std::move(name));
    break;
  }
  default:
    // The source part is drawn separately and may be part i itself, which leaves it unchanged.
    parts[i].content = parts[Pick(rng, parts.size())].content;
    break;
  }
}

// The part to change: the main document half of the time, else any.
size_t PickPart(const std::vector<Part> &parts, std::minstd_rand &rng) {
  // When no part has the main name, the uniform pick below is used, so the main part is chosen a
  // little over half the time when present.
  if (rng() % 2 == 0)
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i].name == kMainPart)
        return i;
  return Pick(rng, parts.size());
}

// The suffix test is case-insensitive through LowerAscii, so "Document.XML" counts as XML.
bool IsXmlName(const std::string &name) {
  for (const char *ext : {".xml", ".rels", ".vml"})
    if (name.size() >= std::strlen(ext) &&
        wordproc::docx::LowerAscii(name.substr(name.size() - std::strlen(ext))) == ext)
      return true;
  return false;
}

} // namespace

// An empty input gives no parts at all; callers supply a main part when they need one.
std::vector<Part> SplitParts(std::string_view input) {
  std::vector<Part> parts;
  size_t pos = 0;
  // Without a leading part line, the bytes up to the first "\n@@part " become word/document.xml,
  // unless they are empty.
  if (!input.starts_with(kMark)) {
    size_t next = input.find(kNextMark);
    std::string_view lead = input.substr(0, next);
    if (!lead.empty())
      parts.push_back({std::string(kMainPart), std::string(lead)});
    // next + 1 skips the separator's newline so pos sits on "@@part ".
    pos = next == std::string_view::npos ? next : next + 1;
  }
  while (pos != std::string_view::npos) {
    const size_t nameStart = pos + kMark.size();
    // A part line with no newline after it is a part with that name and empty content.
    const size_t eol = input.find('\n', nameStart);
    if (eol == std::string_view::npos) {
      parts.push_back({std::string(input.substr(nameStart)), {}});
      break;
    }
    Part part;
    part.name = input.substr(nameStart, eol - nameStart);
    // next == eol means the next part line starts right after the name line, as in "@@part
    // a\n@@part b\nx", so part a gets empty content.
    const size_t next = input.find(kNextMark, eol);
    if (next != eol)
      part.content = input.substr(eol + 1, next == std::string_view::npos ? next : next - eol - 1);
    parts.push_back(std::move(part));
    pos = next == std::string_view::npos ? next : next + 1;
  }
  return parts;
}

// Inverse of SplitParts: parts are separated by a single newline and each starts with "@@part
// NAME\n".
std::string JoinParts(const std::vector<Part> &parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i)
      out.push_back('\n');
    out += kMark;
    out += parts[i].name;
    out.push_back('\n');
    out += parts[i].content;
  }
  return out;
}

std::string PackParts(const std::vector<Part> &parts) {
  // Parts are added in vector order with their names as given; duplicates and odd names are handed
  // to the writer unchanged.
  wordproc::docx::ZipWriter zip(1);
  for (const Part &part : parts)
    zip.add(part.name, part.content);
  return zip.finish();
}

std::vector<Part> UnpackParts(std::string_view zipBytes, size_t maxBinaryPartBytes) {
  std::vector<Part> parts;
  zip_error_t error;
  zip_error_init(&error);
  // The source reads zipBytes in place without taking ownership of them, so they must outlive the
  // archive.
  zip_source_t *source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
  zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  // On failure the archive never took ownership of the source, so it is freed here.
  if (!archive) {
    if (source)
      zip_source_free(source);
    return parts;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    // Entries whose metadata cannot be read or that have no name are skipped.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name)
      continue;
    std::string name = st.name;
    // Skips directory entries, names with a newline (which the text form could not hold) and
    // entries over 64 MiB.
    if (name.empty() || name.back() == '/' || name.find('\n') != std::string::npos ||
        st.size > (64u << 20))
      continue;
    zip_file_t *file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file)
      continue;
    // The buffer is sized from the stated size; the resize below keeps only what zip_fread
    // actually returned.
    std::string content(static_cast<size_t>(st.size), '\0');
    zip_int64_t n = zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    if (n < 0)
      continue;
    content.resize(static_cast<size_t>(n));
    // Only non-XML parts are cut to maxBinaryPartBytes; XML parts are always kept whole.
    if (!IsXmlName(name) && content.size() > maxBinaryPartBytes)
      content.resize(maxBinaryPartBytes);
    parts.push_back({std::move(name), std::move(content)});
  }
  // Closes the archive without writing anything back; this also releases the source.
  zip_discard(archive);
  // Ranks 0 to 3 follow the skeleton order, 4 is any other XML part and 5 a binary part.
  auto rank = [](const Part &p) {
    static const char *const skeleton[] = {"[Content_Types].xml", "_rels/.rels",
                                           "word/document.xml", "word/_rels/document.xml.rels"};
    for (int i = 0; i < 4; ++i)
      if (p.name == skeleton[i])
        return i;
    return IsXmlName(p.name) ? 4 : 5;
  };
  // Stable, so parts that compare equal keep their archive order; only XML parts of rank 4 are
  // ordered by size.
  std::stable_sort(parts.begin(), parts.end(), [&](const Part &a, const Part &b) {
    if (rank(a) != rank(b))
      return rank(a) < rank(b);
    return rank(a) == 4 && a.content.size() < b.content.size();
  });
  return parts;
}

std::string MutateParts(std::string_view input, size_t maxSize, std::minstd_rand &rng,
                        ByteMutator mutateBytes) {
  // Each attempt restarts from a fresh split of input, so a failed or oversized attempt leaves no
  // trace.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<Part> parts = SplitParts(input);
    // An empty input still gets a main part to mutate.
    if (parts.empty())
      parts.push_back({std::string(kMainPart), {}});
    // Out of 20: 0 to 8 mutate one part's bytes, 9 to 17 make an XML change, 18 and 19 change the
    // part list.
    const unsigned choice = rng() % 20;
    if (choice < 9) {
      Part &part = parts[PickPart(parts, rng)];
      // others is the length of everything but this part's content: the other parts plus all part
      // lines and separators.
      const size_t others = JoinParts(parts).size() - part.content.size();
      const size_t size = part.content.size();
      // Skips when the joined input already exceeds maxSize or leaves no room at all for this
      // part.
      if (others + size > maxSize || others == maxSize)
        continue;
      // Room to grow by half plus 64 bytes within the limit; for others 100, size 200 and maxSize
      // 4096 that is min(3996, 364) = 364.
      part.content.resize(std::min(maxSize - others, size + size / 2 + 64));
      // The mutator sees the old 200 bytes as current data and 364 as its limit, and the content
      // is cut to the length it returns.
      part.content.resize(
          mutateBytes(reinterpret_cast<uint8_t *>(part.content.data()), size, part.content.size()));
    } else if (choice < 18) {
      if (!MutateXml(parts[PickPart(parts, rng)].content, parts, rng))
        continue;
    } else {
      // Changes the part list without failing, so this choice always produces an output for the
      // size check.
      MutatePartList(parts, rng, mutateBytes);
    }
    std::string out = JoinParts(parts);
    // Element copies and snippets can push the result past maxSize; such a result is dropped and
    // another attempt made.
    if (out.size() <= maxSize)
      return out;
  }
  // Nothing fitted: plain byte mutation of the whole input.
  std::string out(input.substr(0, maxSize));
  // The whole input, cut to maxSize and padded with room up to maxSize, goes to the byte mutator
  // as a last resort.
  const size_t size = out.size();
  out.resize(maxSize);
  out.resize(mutateBytes(reinterpret_cast<uint8_t *>(out.data()), size, maxSize));
  return out;
}

std::string CrossParts(std::string_view a, std::string_view b, size_t maxSize,
                       std::minstd_rand &rng) {
  // Both inputs are split the same way as in MutateParts, so a bare XML input takes part as
  // word/document.xml.
  std::vector<Part> into = SplitParts(a);
  const std::vector<Part> from = SplitParts(b);
  // b has no parts only when it is empty; a is then returned unchanged apart from truncation.
  if (from.empty())
    return std::string(a.substr(0, maxSize));
  const Part &donor = from[Pick(rng, from.size())];
  // Only the first part of a with the donor's name is considered.
  auto same =
      std::find_if(into.begin(), into.end(), [&](const Part &p) { return p.name == donor.name; });
  switch (Pick(rng, 3)) {
  case 0: // the donor part in place of ours, or added
    if (same != into.end())
      same->content = donor.content;
    else
      into.push_back(donor);
    break;
  case 1: { // one of the donor's elements in the part of the same name, or any
    Span e;
    // Nothing changes when a has no parts or the donor part has no start tag.
    if (into.empty() || !RandomElement(donor.content, rng, e))
      break;
    // The donor element goes into the same-named part when there is one, else into a random part.
    std::string &s = same != into.end() ? same->content : into[Pick(rng, into.size())].content;
    s.insert(RandomBoundary(s, rng), donor.content.substr(e.begin, e.size()));
    break;
  }
  default: // our part's head and the donor part's tail
    if (same != into.end()) {
      std::string &s = same->content;
      // Both cut points range over 0 to size inclusive, so either side can contribute all or none
      // of its bytes.
      s = s.substr(0, Pick(rng, s.size() + 1)) +
          donor.content.substr(Pick(rng, donor.content.size() + 1));
    } else {
      into.push_back(donor);
    }
    break;
  }
  std::string out = JoinParts(into);
  // An oversized crossover falls back to a cut to maxSize, which can end in the middle of a part.
  if (out.size() > maxSize)
    return std::string(a.substr(0, maxSize));
  return out;
}

} // namespace fuzz
