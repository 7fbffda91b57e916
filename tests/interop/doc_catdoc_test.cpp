// catdoc as an outside judge of the .doc reader's main text: for every corpus file
// that opens, our main story must read as the start of catdoc's output (catdoc
// goes on with footnotes, headers and the other stories), whitespace normalised.
//
// catdoc reads the text in file order and ignores the piece table, so files whose
// text is not one run in file order are left out; so are files catdoc prints
// nothing for. A few more differ where catdoc is wrong (antiword agrees with us).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/automation_error.h"
#include "common/text.h"
#include "wordproc/formats/cfb/cfb_reader.h"
#include "wordproc/formats/doc/reader.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> kCatdocQuirks = {
    {"58804.doc", "catdoc stops after the anchors of the floating shapes"},
    {"64132.doc", "catdoc puts footer text inside the last paragraph"},
    {"Bug46220.doc", "catdoc reorders the picture captions and adds the header"},
    {"Bug47958.doc", "catdoc drops the paragraph that holds an embedded drawing"},
    {"Bug50936_1.doc", "catdoc skips a stretch of the main text"},
    {"MarkAuthorsTable.doc", "catdoc skips a stretch of the main text"},
    {"Bug51890.doc", "catdoc drops text beside an INCLUDEPICTURE field"},
    {"ca.kwsymphony.www_education_School_Concert_Seat_Booking_Form_2011-12.doc",
     "catdoc drops the text of a table cell"},
    {"picture.doc", "catdoc loses the first characters and stops early"},
    {"testPictures.doc", "catdoc drops the captions before inline pictures"},
    {"test-fields.doc", "catdoc drops the text that carries a comment"},
    {"53446.doc", "catdoc shows the text of tracked deletions, which we leave out"},
    {"Bug52032_3.doc", "catdoc shows the text of tracked deletions, which we leave out"},
};

std::optional<std::string> Load(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Capture(const std::string &command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe)
    return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0)
    out.append(buf.data(), n);
  return out;
}

uint32_t U32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(s.at(at + i));
  return v;
}

// True when the text pieces follow each other in the WordDocument stream, which
// is what catdoc assumes.
bool TextInFileOrder(const std::string &bytes) {
  try {
    auto cf = wordproc::cfb::CompoundFile::open(bytes);
    auto word = cf.stream("WordDocument");
    if (!word)
      return false;
    bool one = (static_cast<uint8_t>(word->at(11)) & 0x02) != 0;
    auto table = cf.stream(one ? "1Table" : "0Table");
    if (!table)
      return false;
    uint32_t fc = U32(*word, 154 + 33 * 8), lcb = U32(*word, 154 + 33 * 8 + 4);
    std::string clx = table->substr(fc, lcb);
    size_t p = 0;
    while (p < clx.size() && clx[p] == 1)
      p += 3 + static_cast<uint16_t>(static_cast<uint8_t>(clx.at(p + 1)) |
                                     (static_cast<uint8_t>(clx.at(p + 2)) << 8));
    uint32_t size = U32(clx, p + 1);
    size_t n = (size - 4) / 12, plc = p + 5;
    uint64_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t cps = U32(clx, plc + (i + 1) * 4) - U32(clx, plc + i * 4);
      uint32_t raw = U32(clx, plc + (n + 1) * 4 + i * 8 + 2);
      bool compressed = raw & 0x40000000u;
      uint64_t start = compressed ? (raw & 0x3FFFFFFFu) / 2 : (raw & 0x3FFFFFFFu);
      if (i > 0 && start != next)
        return false;
      next = start + uint64_t{cps} * (compressed ? 1 : 2);
    }
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

// Field codes that name an embedded object or a picture are left out by catdoc.
std::u16string WithoutObjectFieldCodes(const std::u16string &text) {
  std::u16string out;
  std::vector<int64_t> open; // start of each open field's code, -1 after its separator
  auto dropObjectCode = [&](int64_t begin) {
    if (begin < 0)
      return;
    std::u16string code = out.substr(static_cast<size_t>(begin) + 1);
    size_t first = code.find_first_not_of(u' ');
    code = first == std::u16string::npos ? u"" : code.substr(first);
    for (std::u16string_view name : {u"EMBED", u"SHAPE", u"INCLUDEPICTURE"})
      if (code.compare(0, name.size(), name) == 0)
        out.resize(static_cast<size_t>(begin) + 1);
  };
  for (char16_t c : text) {
    if (c == 0x13) {
      open.push_back(static_cast<int64_t>(out.size()));
    } else if (c == 0x14 && !open.empty()) {
      dropObjectCode(open.back());
      open.back() = -1;
    } else if (c == 0x15 && !open.empty()) {
      dropObjectCode(open.back());
      open.pop_back();
    }
    out.push_back(c);
  }
  return out;
}

// Marks become spaces, other control characters go, a non-breaking hyphen is a
// hyphen, runs of whitespace become one space. A symbol (a character of a symbol
// font, U+F020..U+F0FF) is stored as the placeholder "(" that catdoc prints.
std::u16string Normalise(const std::u16string &text) {
  std::u16string out;
  bool space = true;
  for (char16_t c : text) {
    if (c == 0x1E)
      c = u'-';
    if (c >= 0xF020 && c <= 0xF0FF)
      c = u'(';
    bool blank = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
                 c == 0x07 || c == 0x13 || c == 0x14 || c == 0x15 || c == 0xA0 || c == 0x3000 ||
                 (c >= 0x2000 && c <= 0x200A);
    if (blank) {
      if (!space)
        out.push_back(u' ');
      space = true;
      continue;
    }
    if (c < 0x20)
      continue;
    out.push_back(c);
    space = false;
  }
  while (!out.empty() && out.back() == u' ')
    out.pop_back();
  return out;
}

} // namespace

TEST(DocCatdoc, MainTextMatchesCatdoc) {
  fs::path dir = fs::path(QM_SOURCE_DIR) / ".." / "shared" / "corpus" / "poi";
  if (!fs::is_directory(dir))
    GTEST_SKIP() << "missing " << dir;
  if (Capture("catdoc -V 2>&1").find("atdoc") == std::string::npos)
    GTEST_SKIP() << "catdoc is not installed";
  int compared = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".doc" || kCatdocQuirks.count(name))
      continue;
    auto bytes = Load(entry.path());
    ASSERT_TRUE(bytes);
    std::unique_ptr<wordproc::DocumentModel> doc;
    try {
      doc = wordproc::ReadDoc(*bytes);
    } catch (const quillmark::AutomationError &) {
      continue;
    }
    if (!TextInFileOrder(*bytes))
      continue;
    std::u16string theirs = Normalise(quillmark::Utf8ToUtf16(
        Capture("catdoc -w -d utf-8 '" + entry.path().string() + "' 2>/dev/null")));
    if (theirs.empty())
      continue;
    std::u16string ours = Normalise(WithoutObjectFieldCodes(doc->main().text()));
    ++compared;
    if (theirs.compare(0, ours.size(), ours) != 0) {
      size_t at = 0;
      while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
        ++at;
      size_t from = at > 20 ? at - 20 : 0;
      ADD_FAILURE() << name << " differs at " << at
                    << "\n ours:   " << quillmark::Utf16ToUtf8(ours.substr(from, 60))
                    << "\n catdoc: " << quillmark::Utf16ToUtf8(theirs.substr(from, 60));
    }
  }
  EXPECT_GT(compared, 60);
}
