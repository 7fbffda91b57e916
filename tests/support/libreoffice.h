#pragma once
// LibreOffice as an outside judge of our files: one headless start converts a
// batch of documents (to flat ODF, say), and small look-ups read the result.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillmark::testing {

inline bool HaveTool(const char *name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline std::string Slurp(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Converts files into outDir, named after each file's stem with the filter's
// extension, with a LibreOffice profile of its own under dir. soffice handles only so
// many files on one command line (with some 250 it silently stops after the first
// 246 and still reports success), so long lists take one start per chunk.
// Returns whether every start of soffice ran to its end.
inline bool ConvertWithLibreOffice(const std::filesystem::path &dir,
                                   const std::vector<std::filesystem::path> &files,
                                   const std::filesystem::path &outDir,
                                   const std::string &filter = "fodt") {
  constexpr size_t kChunk = 100;
  bool finished = true;
  for (size_t from = 0; from < files.size(); from += kChunk) {
    std::string list;
    for (size_t i = from; i < std::min(files.size(), from + kChunk); ++i)
      list += " '" + files[i].string() + "'";
    std::string cmd =
        "cd '" + dir.string() +
        "' && timeout 240 soffice --headless --norestore -env:UserInstallation=file://" +
        (dir / "profile").string() + " --convert-to '" + filter + "' --outdir '" + outDir.string() +
        "'" + list + " >/dev/null 2>&1";
    finished = std::system(cmd.c_str()) == 0 && finished;
  }
  return finished;
}

// The same into dir/out.
inline bool ConvertWithLibreOffice(const std::filesystem::path &dir,
                                   const std::vector<std::filesystem::path> &files,
                                   const std::string &filter = "fodt") {
  return ConvertWithLibreOffice(dir, files, dir / "out", filter);
}

// The value of attribute name in the first element at or after from, in inches.
inline double Inches(const std::string &xml, size_t from, const std::string &name) {
  size_t at = xml.find(name + "=\"", from);
  if (at == std::string::npos)
    return NAN;
  at += name.size() + 2;
  double v = std::atof(xml.c_str() + at);
  size_t unit = xml.find_first_not_of("-0123456789.", at);
  std::string u = xml.substr(unit, 2);
  if (u == "cm")
    return v / 2.54;
  if (u == "mm")
    return v / 25.4;
  if (u == "pt")
    return v / 72.0;
  return v;
}

// The definition of the named automatic style.
inline std::string StyleNamed(const std::string &xml, const std::string &name) {
  size_t def = xml.find("style:name=\"" + name + "\"");
  if (def == std::string::npos)
    return {};
  return xml.substr(def, xml.find("</style:style>", def) - def);
}

inline std::string StyleNameAt(const std::string &xml, size_t element) {
  size_t open = xml.find("style-name=\"", element);
  if (open == std::string::npos)
    return {};
  open += 12;
  return xml.substr(open, xml.find('"', open) - open);
}

// The style of the paragraph that holds text (not of a paragraph inside a shape
// that comes before the text in the same paragraph).
inline std::string ParagraphStyle(const std::string &xml, const std::string &text) {
  size_t at = xml.find(text);
  if (at == std::string::npos)
    return {};
  auto count = [&](const std::string &what, size_t from, size_t to) {
    int n = 0;
    for (size_t i = xml.find(what, from); i < to; i = xml.find(what, i + 1))
      ++n;
    return n;
  };
  for (size_t p = xml.rfind("<text:p ", at); p != std::string::npos && p > 0;
       p = xml.rfind("<text:p ", p - 1))
    if (count("</text:p>", p, at) <= count("<text:p ", p + 1, at))
      return StyleNamed(xml, StyleNameAt(xml, p));
  return {};
}

// The style of the span that holds text.
inline std::string SpanStyle(const std::string &xml, const std::string &text) {
  size_t at = xml.find(text);
  if (at == std::string::npos)
    return {};
  size_t span = xml.rfind("<text:span ", at);
  return span == std::string::npos ? std::string() : StyleNamed(xml, StyleNameAt(xml, span));
}

// Where the page layout of the first master page is defined.
inline size_t PageLayout(const std::string &xml) {
  size_t master = xml.find("<style:master-page ");
  if (master == std::string::npos)
    return std::string::npos;
  size_t name = xml.find("style:page-layout-name=\"", master);
  if (name == std::string::npos)
    return std::string::npos;
  name += 24;
  std::string layout = xml.substr(name, xml.find('"', name) - name);
  return xml.find("<style:page-layout style:name=\"" + layout + "\"");
}

} // namespace quillmark::testing
