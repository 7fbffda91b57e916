// The page operations judged by LibreOffice: each runs on a small document built
// in code, the result is saved as .doc and as .docx, and one start of LibreOffice
// converts every file to flat ODF. What LibreOffice reads must be what the
// operation set: paper, orientation, margins and gutter; the header line and the
// PAGE field; the title above two columns; the watermarks and the header rule.
// Skips without soffice.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/model_builder.h"
#include "frontend/settings/profile_file.h"
#include "frontend/settings/settings_store.h"
#include "support/libreoffice.h"
#include "support/temp_dir.h"
#include "wordproc/formats/docx/zip_package.h"
#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"

namespace {

namespace fs = std::filesystem;
namespace om = wordproc::om;
namespace qf = quillmark::formatting;
using quillmark::JobSetting;
using quillmark::JobValues;
using namespace quillmark::testing;

using S = JobSetting;
using Values = std::vector<std::pair<JobSetting, std::string>>;

// A document: its main text, the job values that differ from a fresh setup.ini
// and the operations run on it, in the full run's order.
struct Built {
  std::string name;
  std::vector<std::u16string> paragraphs;
  Values values;
  std::vector<qf::Operation> operations;
  bool withHeaderAndFooter = false; // the document comes with text in both
  // Saved in this format, opened again and given these operations: a later run
  // on a document formatted before.
  std::string reopenFrom = {};
  std::vector<qf::Operation> later = {};
};

const std::vector<std::u16string> kNotice = {u"关于开展安全检查的通知",
                                             u"各部门：现将有关事项通知如下。",
                                             u"一、检查时间为十二月。", u"二、检查范围为全单位。"};
const std::string kHeaderText = "某某市人民政府办公室";

// Every paper in both orientations, the gutter in each of its three places.
struct PageCase {
  const char *name, *paper, *orientation, *gutterPos;
  double widthCm, heightCm; // the page as it comes out
};
constexpr PageCase kPages[] = {
    {"a4-portrait", "0", "0", "0", 21.0, 29.7}, {"a4-landscape", "0", "1", "1", 29.7, 21.0},
    {"b5-portrait", "1", "0", "2", 17.6, 25.0}, {"b5-landscape", "1", "1", "0", 25.0, 17.6},
    {"a3-portrait", "2", "0", "1", 29.7, 42.0}, {"a3-landscape", "2", "1", "2", 42.0, 29.7},
};
constexpr double kTop = 3.7, kBottom = 3.5, kLeft = 2.8, kRight = 2.6, kGutter = 1.0,
                 kHeaderDistance = 1.2, kFooterDistance = 1.4;

// Header line and page number: each alignment, both number styles.
struct HeaderCase {
  const char *name, *align, *font, *size, *numberStyle, *numberAlign;
  const char *headerAlign, *footerAlign; // as flat ODF states them
  double points;
  int32_t wordNumberStyle;
};
constexpr HeaderCase kHeaders[] = {
    {"header-justified", "0", "黑体", "9", "0", "2", "justify", "end", 9, 0},
    {"header-centred", "1", "楷体", "14", "1", "1", "center", "center", 14, 57},
    {"header-right", "2", "仿宋", "12", "1", "0", "end", "justify", 12, 57},
};

// Text watermarks: a colour and a slant each.
struct TextMarkCase {
  const char *name, *colour, *style;
  const char *fill; // as flat ODF states it
  bool diagonal;
};
constexpr TextMarkCase kTextMarks[] = {
    {"watermark-grey", "0", "0", "#969696", false},
    {"watermark-red", "1", "1", "#ff0000", true},
    {"watermark-blue", "3", "1", "#0000ff", true},
};
constexpr uint32_t kPictureColour = 0x3366CC;

Values Joined(Values a, const Values &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Text(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.')
    s.pop_back();
  return s;
}

std::vector<Built> Documents(const fs::path &picture) {
  std::vector<Built> out;
  const Values margins = {{S::上边距, Text(kTop)},
                          {S::下边距, Text(kBottom)},
                          {S::左边距, Text(kLeft)},
                          {S::右边距, Text(kRight)},
                          {S::装订线, Text(kGutter)},
                          {S::页眉边距, Text(kHeaderDistance)},
                          {S::页脚边距, Text(kFooterDistance)}};
  for (const PageCase &p : kPages)
    out.push_back(
        {p.name,
         kNotice,
         Joined(margins,
                {{S::纸张大小, p.paper}, {S::页方向, p.orientation}, {S::装订线位置, p.gutterPos}}),
         {qf::ApplyPageSetup},
         true});
  for (const HeaderCase &h : kHeaders)
    out.push_back({h.name,
                   kNotice,
                   {{S::使用页眉, "1"},
                    {S::页眉, kHeaderText},
                    {S::页眉对齐, h.align},
                    {S::页眉字体, h.font},
                    {S::页眉字号, h.size},
                    {S::使用页码, "1"},
                    {S::页码格式, h.numberStyle},
                    {S::页码对齐, h.numberAlign}},
                   {qf::ApplyHeaderFooter},
                   true});
  std::vector<std::u16string> longer = kNotice;
  for (int i = 0; i < 8; ++i)
    longer.push_back(u"两栏正文，分两栏排列的内容，一行接一行。");
  out.push_back(
      {"columns-title", longer, {{S::分栏, "1"}, {S::一段标题, "1"}}, {qf::ApplyColumns}});
  out.push_back(
      {"columns-whole", longer, {{S::分栏, "1"}, {S::一段标题, "0"}}, {qf::ApplyColumns}});
  // The watermark comes after the header, as in the full run.
  const Values header = {{S::使用页眉, "1"}, {S::页眉, kHeaderText}, {S::页眉对齐, "1"}};
  for (const TextMarkCase &t : kTextMarks)
    out.push_back({t.name,
                   kNotice,
                   Joined(header, {{S::水印, "2"},
                                   {S::水印文字, "内部资料"},
                                   {S::水印字体, "黑体"},
                                   {S::水印颜色, t.colour},
                                   {S::水印样式, t.style}}),
                   {qf::ApplyHeaderFooter, qf::ApplyWatermark},
                   true});
  out.push_back({"watermark-picture",
                 kNotice,
                 Joined(header, {{S::水印, "1"}, {S::水印图片, picture.string()}}),
                 {qf::ApplyHeaderFooter, qf::ApplyWatermark},
                 true});
  // A page-only run on a document that got its watermark in an earlier run.
  for (const char *from : {"doc", "docx"})
    out.push_back({std::string("rerun-from-") + from,
                   kNotice,
                   Joined(header, {{S::水印, "2"},
                                   {S::水印文字, "内部资料"},
                                   {S::水印字体, "黑体"},
                                   {S::水印颜色, "1"},
                                   {S::水印样式, "1"}}),
                   {qf::ApplyHeaderFooter, qf::ApplyWatermark},
                   true,
                   from,
                   {qf::ApplyPageSetup}});
  // A header the job does not use loses the rule its document gave it.
  out.push_back(
      {"rule-off", kNotice, {{S::使用页眉, "0"}, {S::水印, "0"}}, {qf::ApplyWatermark}, true});
  return out;
}

constexpr const char *kFormats[] = {"doc", "docx"};

// --- Reading flat ODF -------------------------------------------------------

double Cm(const std::string &xml, size_t from, const std::string &attribute) {
  return Inches(xml, from, attribute) * 2.54;
}

// The value of an attribute within text (a style's definition), or "".
std::string Attr(const std::string &text, const std::string &name) {
  size_t at = text.find(" " + name + "=\"");
  if (at == std::string::npos)
    return {};
  at += name.size() + 3;
  return text.substr(at, text.find('"', at) - at);
}

// The family of a declared font (LibreOffice numbers declarations of the same
// family, "楷体1", and may list the font's other names after it: "楷体, KaiTi").
std::string FontFamily(const std::string &xml, const std::string &declaration) {
  size_t face = xml.find("<style:font-face style:name=\"" + declaration + "\"");
  if (face == std::string::npos)
    return declaration;
  std::string family = Attr(xml.substr(face, xml.find("/>", face) - face), "svg:font-family");
  for (std::string quote : {"&apos;", "&quot;"})
    for (size_t q; (q = family.find(quote)) != std::string::npos;)
      family.erase(q, quote.size());
  return family.substr(0, family.find(", "));
}

// The master page's header or footer ("header", "footer"), or "" without one.
std::string Part(const std::string &xml, const std::string &part) {
  size_t open = xml.find("<style:" + part + ">");
  if (open == std::string::npos)
    return {};
  return xml.substr(open, xml.find("</style:" + part + ">", open) - open);
}

std::string Base64Decode(const std::string &text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0)
      continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// The colour of the first pixel of an 8-bit RGB or RGBA PNG, or -1. Whatever the
// first row's filter, its first pixel is stored as it is.
int32_t FirstPixel(const std::string &png) {
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<unsigned char>(png[at + 3]);
  };
  std::string idat;
  int depth = 0, colourType = -1;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = be32(at);
    std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size())
      return -1;
    if (type == "IHDR") {
      depth = png[at + 16];
      colourType = png[at + 17];
    } else if (type == "IDAT") {
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (depth != 8 || (colourType != 2 && colourType != 6))
    return -1;
  unsigned char row[5];
  uLongf size = sizeof row;
  z_stream z{};
  z.next_in = reinterpret_cast<Bytef *>(idat.data());
  z.avail_in = static_cast<uInt>(idat.size());
  z.next_out = row;
  z.avail_out = static_cast<uInt>(size);
  if (inflateInit(&z) != Z_OK)
    return -1;
  inflate(&z, Z_SYNC_FLUSH);
  bool enough = z.avail_out == 0;
  inflateEnd(&z);
  return enough ? row[1] << 16 | row[2] << 8 | row[3] : -1;
}

class PageLayoutInterop : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const fs::path dir = dir_->path();
    const fs::path picture = dir / "mark.png";
    WriteBytes(picture.string(), wordproc::testing::SolidPng(40, 20, kPictureColour));
    std::vector<fs::path> files;
    for (const Built &b : Documents(picture)) {
      JobValues values = quillmark::settings::LoadJobValues(
          quillmark::settings::ProfileFile("/nonexistent/setup.ini"));
      for (const auto &[s, v] : b.values)
        values[s] = v;
      om::Application app;
      om::Document doc = app.Documents().Add();
      std::u16string text;
      for (const std::u16string &p : b.paragraphs)
        text += (text.empty() ? u"" : u"\r") + p;
      doc.Content().Text(text);
      if (b.withHeaderAndFooter) {
        om::Section first = doc.Sections().Item(1);
        om::Range header = first.Headers(om::wdHeaderFooterPrimary).Range();
        header.Text(u"原有页眉");
        // Boxed by a 1.5 point line.
        for (int32_t side :
             {om::wdBorderTop, om::wdBorderLeft, om::wdBorderBottom, om::wdBorderRight}) {
          om::Border border = header.ParagraphFormat().Borders().Item(side);
          border.LineStyle(om::wdLineStyleSingle);
          border.LineWidth(12);
        }
        first.Footers(om::wdHeaderFooterPrimary).Range().Text(u"原有页脚");
      }
      qf::ObjectState state;
      qf::OperationContext ctx(app, values, state, nullptr);
      try {
        for (qf::Operation op : b.operations)
          op(ctx);
        if (!b.reopenFrom.empty()) {
          fs::path earlier = dir / (b.name + "-earlier." + b.reopenFrom);
          doc.SaveAs(earlier.string());
          doc.Close();
          doc = app.Documents().Open(earlier.string());
          for (qf::Operation op : b.later)
            op(ctx);
        }
      } catch (const quillmark::AutomationError &e) {
        failures_ += b.name + ": " + e.what() + "\n"; // every value here is sound
      }
      for (const char *format : kFormats) {
        fs::path file = dir / (b.name + "-" + format + "." + format);
        doc.SaveAs(file.string());
        files.push_back(file);
      }
    }
    fs::remove(picture); // the watermark must live inside the documents
    if (HaveTool("soffice"))
      ConvertWithLibreOffice(dir, files);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(failures_, "") << "an operation failed";
    if (!HaveTool("soffice"))
      GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  }
  static fs::path File(const std::string &name, const std::string &format) {
    return fs::path(dir_->path()) / (name + "-" + format + "." + format);
  }
  // What LibreOffice made of one document in one format ("" when it made nothing).
  static std::string Flat(const std::string &name, const std::string &format) {
    return Slurp(fs::path(dir_->path()) / "out" / (name + "-" + format + ".fodt"));
  }

  static inline TempDir *dir_ = nullptr;
  static inline std::string failures_;
};

// What LibreOffice made of one case in one format, in var; a case it did not
// convert fails and the loop goes on with the next.
#define FLAT(var, name, format)                                                                    \
  SCOPED_TRACE(std::string(name) + "." + format);                                                  \
  const std::string var = Flat(name, format);                                                      \
  if (var.empty()) {                                                                               \
    ADD_FAILURE() << "LibreOffice did not convert " << name << "." << format;                      \
    continue;                                                                                      \
  }

TEST_F(PageLayoutInterop, PaperOrientationMarginsAndGutter) {
  for (const PageCase &p : kPages)
    for (const char *format : kFormats) {
      FLAT(x, p.name, format);
      size_t layout = PageLayout(x);
      ASSERT_NE(layout, std::string::npos);
      std::string props = x.substr(layout, x.find("</style:page-layout>", layout) - layout);
      EXPECT_NEAR(Cm(props, 0, "fo:page-width"), p.widthCm, 0.02);
      EXPECT_NEAR(Cm(props, 0, "fo:page-height"), p.heightCm, 0.02);
      EXPECT_EQ(Attr(props, "style:print-orientation"),
                std::string(p.orientation) == "0" ? "portrait" : "landscape");

      // LibreOffice adds the gutter to the margin on its side and keeps the
      // header and footer inside the page margins: the header's distance from
      // the edge is the page margin, the header's height the rest of Word's.
      const std::string pos = p.gutterPos;
      const double left = pos == "0" ? kGutter : 0, right = pos == "1" ? kGutter : 0,
                   top = pos == "2" ? kGutter : 0;
      EXPECT_NEAR(Cm(props, 0, "loext:margin-gutter"), kGutter, 0.02);
      EXPECT_EQ(x.find("config:name=\"GutterAtTop\" config:type=\"boolean\">true") !=
                    std::string::npos,
                pos == "2")
          << "gutter at the top";
      EXPECT_NEAR(Cm(props, 0, "fo:margin-left"), kLeft + left, 0.02);
      EXPECT_NEAR(Cm(props, 0, "fo:margin-right"), kRight + right, 0.02);
      size_t header = props.find("<style:header-style>"),
             footer = props.find("<style:footer-style>");
      ASSERT_NE(props.find("fo:min-height", header), std::string::npos) << "no header";
      ASSERT_NE(props.find("fo:min-height", footer), std::string::npos) << "no footer";
      EXPECT_NEAR(Cm(props, 0, "fo:margin-top"), kHeaderDistance + top, 0.02);
      EXPECT_NEAR(Cm(props, 0, "fo:margin-top") + Cm(props, header, "fo:min-height"), kTop + top,
                  0.02);
      EXPECT_NEAR(Cm(props, 0, "fo:margin-bottom"), kFooterDistance, 0.02);
      EXPECT_NEAR(Cm(props, 0, "fo:margin-bottom") + Cm(props, footer, "fo:min-height"), kBottom,
                  0.02);
      // No document grid.
      EXPECT_EQ(Attr(props, "style:layout-grid-mode"), "none");
    }
}

TEST_F(PageLayoutInterop, HeaderLineWithItsFontAndThePageField) {
  for (const HeaderCase &h : kHeaders)
    for (const char *format : kFormats) {
      FLAT(x, h.name, format);
      std::string header = Part(x, "header"), footer = Part(x, "footer");
      ASSERT_NE(header.find(kHeaderText), std::string::npos) << header;
      EXPECT_EQ(header.find("原有页眉"), std::string::npos) << header;
      std::string line = ParagraphStyle(x, kHeaderText), run = SpanStyle(x, kHeaderText) + line;
      EXPECT_EQ(Attr(line, "fo:text-align"), h.headerAlign) << line;
      EXPECT_EQ(FontFamily(x, Attr(run, "style:font-name-asian")), h.font) << run;
      EXPECT_NEAR(Inches(run, 0, "style:font-size-asian") * 72, h.points, 0.01) << run;

      ASSERT_NE(footer.find("<text:page-number"), std::string::npos) << footer;
      EXPECT_EQ(footer.find("原有页脚"), std::string::npos) << footer;
      size_t p = footer.find("<text:p ");
      ASSERT_NE(p, std::string::npos) << footer;
      EXPECT_EQ(Attr(StyleNamed(x, StyleNameAt(footer, p)), "fo:text-align"), h.footerAlign);

      // LibreOffice knows no page numbers between dashes (it reads Word's "- 1 -"
      // style as plain numbers), so the style is read back by our own reader.
      om::Application app;
      om::Document doc = app.Documents().Open(File(h.name, format).string());
      EXPECT_EQ(
          doc.Sections().Item(1).Footers(om::wdHeaderFooterPrimary).PageNumbers().NumberStyle(),
          h.wordNumberStyle);
    }
}

TEST_F(PageLayoutInterop, TitleAcrossThePageAboveTwoColumns) {
  for (const char *format : kFormats) {
    {
      FLAT(x, "columns-title", format);
      size_t title = x.find("关于开展安全检查的通知"), section = x.find("<text:section ");
      ASSERT_NE(title, std::string::npos);
      ASSERT_NE(section, std::string::npos) << "no section for the columns";
      EXPECT_LT(title, section) << "the title stays above the columns";
      EXPECT_LT(section, x.find("各部门：现将有关事项通知如下。"));
      std::string columns = StyleNamed(x, StyleNameAt(x, section));
      EXPECT_EQ(Attr(columns, "fo:column-count"), "2") << columns;
      // Even columns, no line between them.
      EXPECT_EQ(columns.find("<style:column-sep"), std::string::npos) << columns;
      size_t first = columns.find("style:rel-width=\""),
             second = columns.find("style:rel-width=\"", first + 1);
      ASSERT_NE(second, std::string::npos) << columns;
      EXPECT_NEAR(std::atof(columns.c_str() + first + 17), std::atof(columns.c_str() + second + 17),
                  2);
      // One page: the break is continuous, and the title's page has one column.
      EXPECT_EQ(x.find("fo:break-before=\"page\""), std::string::npos);
      size_t layout = PageLayout(x);
      EXPECT_GT(x.find("fo:column-count", layout), x.find("</style:page-layout>", layout))
          << "the page itself has one column";
    }
    {
      // Without a title the whole text is in two columns, with no break.
      FLAT(x, "columns-whole", format);
      size_t title = x.find("关于开展安全检查的通知");
      size_t layout = PageLayout(x), layoutEnd = x.find("</style:page-layout>", layout);
      size_t section = x.find("<text:section ");
      bool pageHasTwo = x.find("fo:column-count=\"2\"", layout) < layoutEnd;
      bool sectionHasTwo = section < title &&
                           Attr(StyleNamed(x, StyleNameAt(x, section)), "fo:column-count") == "2" &&
                           x.find("</text:section>", section) > x.rfind("两栏正文");
      EXPECT_TRUE(pageHasTwo || sectionHasTwo) << "the whole text in two columns";
      EXPECT_EQ(x.find("fo:break-before=\"page\""), std::string::npos);
    }
  }
}

// What is wrong with the text watermark LibreOffice read (nothing: empty).
std::string TextMarkProblems(const std::string &x, const TextMarkCase &t) {
  std::string problems;
  auto expect = [&](bool ok, const std::string &what) {
    if (!ok)
      problems += what + "; ";
  };
  std::string header = Part(x, "header");
  size_t art = header.find("内部资料");
  size_t shape = art == std::string::npos ? art : header.rfind("<draw:custom-shape", art);
  if (shape == std::string::npos)
    return "no watermark in the header";
  expect(header.find("draw:type=\"fontwork-plain-text\"", shape) != std::string::npos,
         "not plain WordArt");
  expect(art < header.find(kHeaderText), "not anchored at the start of the header");
  std::string look = StyleNamed(x, StyleNameAt(header, header.find("draw:style-name=", shape)));
  expect(Attr(look, "draw:fill-color") == t.fill && Attr(look, "draw:fill") == "solid",
         "fill " + Attr(look, "draw:fill") + " " + Attr(look, "draw:fill-color"));
  expect(Attr(look, "draw:opacity") == "50%", "opacity " + Attr(look, "draw:opacity"));
  expect(Attr(look, "draw:stroke") == "none", "outline " + Attr(look, "draw:stroke"));
  for (const char *at :
       {"style:horizontal-pos", "style:vertical-pos", "style:horizontal-rel", "style:vertical-rel"})
    expect(Attr(look, at) == (std::string(at).ends_with("-rel")                   ? "page-content"
                              : std::string(at).find("vert") != std::string::npos ? "middle"
                                                                                  : "center"),
           std::string(at) + " " + Attr(look, at));
  expect(std::abs(Cm(header, shape, "svg:width") - 8.0) < 0.02,
         "width " + std::to_string(Cm(header, shape, "svg:width")));
  std::string font =
      StyleNamed(x, StyleNameAt(header, header.find("draw:text-style-name=", shape)));
  expect(font.find("\"黑体\"") != std::string::npos, "font: " + font);
  // LibreOffice turns counter-clockwise: 315 degrees clockwise is pi/4.
  size_t rotate = header.find("rotate (", shape);
  bool turned = rotate < header.find('>', shape);
  expect(turned == t.diagonal, turned ? "turned" : "not turned");
  if (turned && t.diagonal)
    expect(std::abs(std::atof(header.c_str() + rotate + 8) - M_PI / 4) < 1e-3,
           "turned by " + header.substr(rotate, 20));
  return problems;
}

TEST_F(PageLayoutInterop, TextWatermarkColouredHalfTransparentCentredEightCentimetresWide) {
  for (const TextMarkCase &t : kTextMarks)
    for (const char *format : kFormats) {
      FLAT(x, t.name, format);
      EXPECT_EQ(TextMarkProblems(x, t), "");
    }
}

TEST_F(PageLayoutInterop, LaterPageRunKeepsTheWatermark) {
  const TextMarkCase &red = kTextMarks[1];
  for (const char *from : {"doc", "docx"})
    for (const char *format : kFormats) {
      FLAT(x, std::string("rerun-from-") + from, format);
      EXPECT_EQ(TextMarkProblems(x, red), "");
    }
}

TEST_F(PageLayoutInterop, PictureWatermarkEmbeddedWashedOutAndCentred) {
  for (const char *format : kFormats) {
    FLAT(x, "watermark-picture", format);
    std::string header = Part(x, "header");
    size_t frame = header.find("<draw:frame ");
    ASSERT_NE(frame, std::string::npos) << "no picture in the header";
    EXPECT_LT(frame, header.find(kHeaderText));
    // The picture file is gone: the picture must be inside the document.
    size_t data = header.find("<office:binary-data>", frame);
    ASSERT_NE(data, std::string::npos) << "not embedded";
    data += 20;
    std::string png =
        Base64Decode(header.substr(data, header.find("</office:binary-data>", data) - data));
    // At its own size (40 x 20 pixels at 96 dpi).
    EXPECT_NEAR(Inches(header, frame, "svg:width"), 40 / 96.0, 0.01);
    EXPECT_NEAR(Inches(header, frame, "svg:height"), 20 / 96.0, 0.01);
    std::string look = StyleNamed(x, StyleNameAt(header, header.find("draw:style-name=", frame)));
    EXPECT_EQ(Attr(look, "style:horizontal-pos"), "center") << look;
    EXPECT_EQ(Attr(look, "style:vertical-pos"), "middle") << look;
    EXPECT_EQ(Attr(look, "draw:fill"), "none") << look;
    EXPECT_EQ(look.find("solid"), std::string::npos) << "an outline: " << look;

    if (std::string(format) == "doc") {
      // LibreOffice applies the brightness and contrast of a .doc picture to the
      // picture itself: every channel lighter, the colours closer together.
      int32_t pixel = FirstPixel(png);
      ASSERT_NE(pixel, -1) << "not an RGB picture";
      int lo = 255, hi = 0;
      for (int shift : {16, 8, 0}) {
        int was = (kPictureColour >> shift) & 0xFF, is = (pixel >> shift) & 0xFF;
        EXPECT_GE(is, std::min(255, was + 40)) << "channel " << shift / 8 << " not lighter";
        lo = std::min(lo, is);
        hi = std::max(hi, is);
      }
      EXPECT_LT(hi - lo, 0xCC - 0x33) << "contrast not lowered";
    } else {
      // From VML LibreOffice takes Word's own washout preset only, not other
      // brightness and contrast: the file itself must hold them (contrast 0.25 is
      // a gain of one half, brightness 0.75 a black level of a quarter).
      std::string package = ReadBytes(File("watermark-picture", format).string());
      wordproc::docx::ZipReader zip(package);
      std::string headers;
      for (int i = 1; i <= 3; ++i)
        if (std::string part = "word/header" + std::to_string(i) + ".xml"; zip.contains(part))
          headers += zip.read(part);
      size_t data = headers.find("<v:imagedata ");
      ASSERT_NE(data, std::string::npos) << headers;
      std::string image = headers.substr(data, headers.find('>', data) - data);
      EXPECT_NE(image.find(" gain=\"32768f\""), std::string::npos) << image;
      EXPECT_NE(image.find(" blacklevel=\"16384f\""), std::string::npos) << image;
    }
  }
}

TEST_F(PageLayoutInterop, OneThinRuleUnderTheHeaderOrNone) {
  for (const char *format : kFormats) {
    {
      FLAT(x, "watermark-grey", format);
      std::string line = ParagraphStyle(x, kHeaderText);
      EXPECT_EQ(Attr(line, "fo:border-bottom").rfind("0.7", 0), 0u) << line; // 0.75 pt
      EXPECT_NE(Attr(line, "fo:border-bottom").find("solid #000000"), std::string::npos) << line;
      EXPECT_EQ(line.find("solid"), line.rfind("solid")) << "one border only: " << line;
    }
    {
      // The header the document came with keeps its text and loses its borders.
      FLAT(x, "rule-off", format);
      std::string header = Part(x, "header");
      std::string line = ParagraphStyle(x, "原有页眉");
      EXPECT_NE(header.find("原有页眉"), std::string::npos);
      EXPECT_EQ(line.find("solid"), std::string::npos) << line;
    }
  }
}

} // namespace
