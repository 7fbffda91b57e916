#include "wordproc/formats/docx/xml_util.h"

#include <cstring>
#include <limits>

#include "common/automation_error.h"

namespace wordproc::docx {

void Prefixes::scan(pugi::xml_node root) {
  for (pugi::xml_attribute attr : root.attributes()) {
    std::string_view name(attr.name());
    std::string prefix;
    if (name == "xmlns") {
      prefix.clear();
    } else if (name.starts_with("xmlns:")) {
      prefix = std::string(name.substr(6));
    } else {
      continue;
    }
    std::string_view uri(attr.value());
    if (uri == ns::kWordMain || uri == ns::kWordMainStrict)
      w = prefix;
    else if (uri == ns::kRelationships || uri == ns::kRelationshipsStrict)
      r = prefix;
    else if (uri == ns::kDrawingMain || uri == ns::kDrawingMainStrict)
      a = prefix;
    else if (uri == ns::kWordDrawing || uri == ns::kWordDrawingStrict)
      wp = prefix;
    else if (uri == ns::kVml)
      v = prefix;
    else if (uri == ns::kOffice)
      o = prefix;
    else if (uri == ns::kMarkup)
      mc = prefix;
    else if (uri == ns::kMath)
      m = prefix;
  }
}

pugi::xml_node Child(pugi::xml_node node, std::string_view prefix, std::string_view local) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && Is(child, prefix, local))
      return child;
  return {};
}

pugi::xml_attribute Attr(pugi::xml_node node, std::string_view prefix, std::string_view local) {
  pugi::xml_attribute bare;
  for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
    std::string_view name(attr.name());
    if (LocalName(attr.name(), prefix) == local)
      return attr;
    if (name == local)
      bare = attr;
  }
  return bare;
}

std::optional<int64_t> ParseInt(const char *text) {
  if (!text)
    return std::nullopt;
  std::string_view s(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '+'))
    s.remove_prefix(1);
  bool negative = !s.empty() && s.front() == '-';
  if (negative)
    s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9')
    return std::nullopt;
  // Saturate instead of overflowing; some writers also put fractions ("12.0") into
  // integer attributes, of which the whole part counts.
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) {
      value = std::numeric_limits<int32_t>::max();
      break;
    }
  }
  return negative ? -value : value;
}

bool ParseOnOff(const char *text, bool absentValue) {
  if (!text || !*text)
    return absentValue;
  return std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0 ||
         std::strcmp(text, "on") == 0;
}

void ParseXml(pugi::xml_document &doc, std::string &buffer, std::string_view partName) {
  // parse_ws_pcdata_single keeps a text element holding only a space; parse_doctype
  // makes a DOCTYPE visible so that it can be refused.
  constexpr unsigned kOptions =
      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
  pugi::xml_parse_result result =
      doc.load_buffer_inplace(buffer.data(), buffer.size(), kOptions, pugi::encoding_auto);
  if (!result)
    throw quillmark::AutomationError("the document is damaged (" + std::string(partName) + ": " +
                                     result.description() + " at offset " +
                                     std::to_string(result.offset) + ")");
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_doctype)
      throw quillmark::AutomationError("the document is unsafe (" + std::string(partName) +
                                       " has a DOCTYPE declaration)");
  if (!doc.document_element())
    throw quillmark::AutomationError("the document is damaged (" + std::string(partName) +
                                     " is empty)");
}

uint64_t XmlTreeBytes(std::string_view xml) {
  // pugixml's node and attribute records on a 64-bit build without its compact mode.
  constexpr uint64_t kNode = 64, kAttribute = 40;
  // Other encodings are converted to UTF-8 first, into a buffer of the parser's own;
  // no tag takes fewer than four bytes in them, so a node per four bytes is an upper
  // bound. Word writes UTF-8 only.
  const bool utf8 = xml.size() >= 4 && xml.substr(0, 4).find('\0') == std::string_view::npos &&
                    !xml.starts_with("\xFE\xFF") && !xml.starts_with("\xFF\xFE");
  if (!utf8)
    return xml.size() * 2 + (xml.size() / 4 + 1) * (kNode + kAttribute);

  uint64_t nodes = 1, attributes = 0; // the document node
  const size_t n = xml.size();
  size_t i = 0;
  // Past the end of the next "terminator" at or after i (n when there is none).
  auto skipPast = [&](std::string_view terminator) {
    size_t at = xml.find(terminator, i);
    i = at == std::string_view::npos ? n : at + terminator.size();
  };
  while (i < n) {
    size_t lt = xml.find('<', i);
    // Text between tags is a node. White space alone mostly is not (only as an
    // element's single child), but counting it keeps the pass simple and the bound safe.
    if ((lt == std::string_view::npos ? n : lt) > i)
      ++nodes;
    if (lt == std::string_view::npos)
      break;
    i = lt + 1;
    std::string_view rest = xml.substr(i);
    if (rest.starts_with('/')) {
      skipPast(">");
      continue;
    }
    ++nodes; // an element, comment, CDATA section, instruction or declaration
    if (rest.starts_with("!--")) {
      skipPast("-->");
      continue;
    }
    if (rest.starts_with("![CDATA[")) {
      skipPast("]]>");
      continue;
    }
    if (rest.starts_with('?')) {
      skipPast("?>");
      continue;
    }
    // Through the tag to its '>', over quoted values: each attribute has one '='
    // outside quotes.
    while (i < n) {
      char c = xml[i];
      if (c == '"' || c == '\'') {
        size_t close = xml.find(c, i + 1);
        i = close == std::string_view::npos ? n : close + 1;
        continue;
      }
      ++i;
      if (c == '=')
        ++attributes;
      else if (c == '>')
        break;
    }
  }
  uint64_t bytes = nodes * kNode + attributes * kAttribute;
  return bytes + bytes / 32 + (64u << 10); // the parser's pages and their headers
}

namespace {

bool IsXmlChar(char32_t c) {
  if (c < 0x20)
    return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  return c != 0xFFFE && c != 0xFFFF;
}

void PutEscapedCodePoint(std::string &out, char32_t c) {
  switch (c) {
  case '&':
    out += "&amp;";
    return;
  case '<':
    out += "&lt;";
    return;
  case '>':
    out += "&gt;";
    return;
  case '"':
    out += "&quot;";
    return;
  case '\t':
    out += "&#9;";
    return;
  case '\n':
    out += "&#10;";
    return;
  case '\r':
    out += "&#13;";
    return;
  default:
    break;
  }
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

} // namespace

void AppendEscaped(std::string &out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (!IsXmlChar(c)) {
      continue;
    }
    PutEscapedCodePoint(out, c);
  }
}

void AppendEscaped(std::string &out, std::string_view utf8) {
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      out.push_back(ch); // multi-byte sequences pass through as they are
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      continue;
    } else {
      PutEscapedCodePoint(out, c);
    }
  }
}

} // namespace wordproc::docx
