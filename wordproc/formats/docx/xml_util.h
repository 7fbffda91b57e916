#pragma once
// XML helpers of the .docx reader and writer.
//
// pugixml knows no namespaces, so names are matched by the prefix each part declares
// for a namespace on its root element ("w" nearly always, but a package may use any
// prefix, or the default namespace).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace wordproc::docx {

namespace ns {
inline constexpr std::string_view kWordMain =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordMainStrict =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kRelationshipsStrict =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view kDrawingMain =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kDrawingMainStrict = "http://purl.oclc.org/ooxml/drawingml/main";
inline constexpr std::string_view kWordDrawing =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view kWordDrawingStrict =
    "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing";
inline constexpr std::string_view kVml = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view kOffice = "urn:schemas-microsoft-com:office:office";
inline constexpr std::string_view kMarkup =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view kMath =
    "http://schemas.openxmlformats.org/officeDocument/2006/math";
inline constexpr std::string_view kPackageRels =
    "http://schemas.openxmlformats.org/package/2006/relationships";
} // namespace ns

// The prefixes one part uses for the namespaces the reader looks at.
struct Prefixes {
  std::string w = "w", r = "r", a = "a", wp = "wp", v = "v", o = "o", mc = "mc", m = "m";
  // Reads the declarations of root; undeclared namespaces keep their usual prefix.
  void scan(pugi::xml_node root);
};

// The local part of node's name when it is in the namespace of prefix, else empty.
inline std::string_view LocalName(const char *qname, std::string_view prefix) {
  std::string_view name(qname);
  if (prefix.empty())
    return name.find(':') == std::string_view::npos ? name : std::string_view{};
  if (name.size() <= prefix.size() + 1 || name[prefix.size()] != ':' ||
      name.compare(0, prefix.size(), prefix) != 0)
    return {};
  return name.substr(prefix.size() + 1);
}
inline std::string_view LocalName(pugi::xml_node node, std::string_view prefix) {
  return LocalName(node.name(), prefix);
}
inline bool Is(pugi::xml_node node, std::string_view prefix, std::string_view local) {
  return LocalName(node, prefix) == local;
}

// The first child element in the namespace of prefix with the local name.
pugi::xml_node Child(pugi::xml_node node, std::string_view prefix, std::string_view local);
// The attribute prefix:local; for the main namespace also an unprefixed one, which
// some generators write.
pugi::xml_attribute Attr(pugi::xml_node node, std::string_view prefix, std::string_view local);

// Parsed attribute values. Integers saturate to the int32 range; a missing or
// malformed value gives nothing.
std::optional<int64_t> ParseInt(const char *text);
// ST_OnOff: "true", "1", "on" (and an absent w:val) are true.
bool ParseOnOff(const char *text, bool absentValue = true);

// Parses an XML part in place. Refuses a DOCTYPE (no entity is ever expanded) and
// malformed XML with an AutomationError naming the part.
void ParseXml(pugi::xml_document &doc, std::string &buffer, std::string_view partName);

// An upper bound of the memory pugixml's tree of xml takes (the text stays in the
// buffer, which is parsed in place): one node per element and per stretch of text,
// one attribute per '=' in a start tag. A single pass, far cheaper than the parse.
uint64_t XmlTreeBytes(std::string_view xml);

// Appends text escaped for element content or attribute values, as UTF-8, leaving
// out the characters XML 1.0 cannot hold (C0 controls other than tab, LF and CR, and
// unpaired surrogates, U+FFFE, U+FFFF).
void AppendEscaped(std::string &out, std::u16string_view text);
void AppendEscaped(std::string &out, std::string_view utf8);

} // namespace wordproc::docx
