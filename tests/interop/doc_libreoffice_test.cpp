// Outside readers judge our .doc files: LibreOffice converts them to flat ODF,
// antiword and catdoc extract their text. Each test skips when its tool is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "formats/model_builder.h"
#include "support/libreoffice.h"
#include "wordproc/formats/doc/writer.h"

namespace fs = std::filesystem;
using namespace wordproc;
using wordproc::testing::DocBuilder;

namespace {

using quillmark::testing::HaveTool;
using quillmark::testing::Inches;
using quillmark::testing::PageLayout;
using quillmark::testing::ParagraphStyle;
using quillmark::testing::Slurp;
using quillmark::testing::SpanStyle;
using quillmark::testing::StyleNameAt;
using quillmark::testing::StyleNamed;

std::string Capture(const std::string &cmd) {
  std::string out;
  if (FILE *f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      out.append(buf, n);
    pclose(f);
  }
  return out;
}

// Body formats: fonts, sizes, bold, alignment, indents, line spacing; A4 with
// the margins of Chinese official documents.
std::unique_ptr<DocumentModel> BodyDocument() {
  DocBuilder b;
  auto &doc = b.doc();
  Section &sec = doc.sections.front();
  sec.format.topMargin = 2100;    // 3.7 cm
  sec.format.bottomMargin = 1984; // 3.5 cm
  sec.format.leftMargin = 1587;   // 2.8 cm
  sec.format.rightMargin = 1474;  // 2.6 cm
  CharFormat title = b.chars();
  title.fontEastAsia = doc.font(u"黑体");
  title.sizeHalfPoints = 44;
  title.bold = true;
  ParaFormat centred;
  centred.alignment = kAlignCenter;
  b.paragraph(doc.main(), {{u"关于开展安全检查的通知", title}}, centred);
  CharFormat body = b.chars();
  body.fontEastAsia = doc.font(u"仿宋");
  body.fontAscii = doc.font(u"Arial");
  body.sizeHalfPoints = 32;
  CharFormat red = body;
  red.color = 0xFF0000;
  red.italic = true;
  red.underline = 1;
  ParaFormat justified;
  justified.alignment = kAlignJustify;
  justified.leftIndent = 420;
  justified.firstLineIndent = 640;
  justified.lineRule = kLineSpaceExactly;
  justified.lineSpacing = 560;
  justified.spaceAfter = 240;
  b.paragraph(doc.main(),
              {{u"各部门：为进一步加强安全管理，", body}, {u"Important", red}, {u"。", body}},
              justified);
  ListDefinition chinese;
  chinese.levels[0].format = NumberFormat::ChineseCounting;
  chinese.levels[0].text = u"%1、";
  chinese.levels[0].suffix = 0;
  doc.lists.push_back(chinese);
  ParaFormat item;
  item.list = 1;
  b.paragraph(u"检查范围", item);
  b.paragraph(u"检查内容", item);
  ParaFormat right;
  right.alignment = kAlignRight;
  b.paragraph(doc.main(), {{u"办公室 2024年5月6日", body}}, right);
  return b.take();
}

// Layout: landscape B5, a title section, then a continuous two-column section;
// header text with a rule, footer with a PAGE field in the "- 1 -" style and a
// diagonal WordArt watermark in the header.
std::unique_ptr<DocumentModel> LayoutDocument() {
  DocBuilder b;
  auto &doc = b.doc();
  SectionFormat &f = doc.sections.front().format;
  f.pageWidth = 14173; // B5 landscape: 25 cm x 17.6 cm
  f.pageHeight = 9978;
  f.orientation = 1;
  f.leftMargin = f.rightMargin = 1134;
  f.pageNumbers.numberStyle = 57;
  auto header = b.story(StoryKind::Header);
  ParaFormat rule;
  rule.alignment = kAlignCenter;
  rule.borders[kBorderBottom] = Border{1, 6, kAutoColor, 1};
  b.paragraph(*header, u"某某市人民政府办公室", rule);
  Shape mark;
  mark.kind = ShapeKind::TextEffect;
  mark.text = u"内部资料";
  mark.fontName = u"宋体";
  mark.fontSize = 96;
  mark.fillVisible = true;
  mark.fillColor = 0x969696;
  mark.fillTransparency = 0.5f;
  mark.lineVisible = false;
  mark.lockAspectRatio = true;
  mark.rotation = 315;
  mark.left = mark.top = kShapeCenter;
  mark.width = 8 * 28.3465f;
  mark.wrapType = 3;
  mark.wrapSide = 3;
  mark.anchor = 0;
  header->shapes.push_back(mark);
  auto footer = b.story(StoryKind::Footer);
  ParaFormat centred;
  centred.alignment = kAlignCenter;
  b.paragraph(*footer,
              std::u16string(u"\x13 PAGE \x14"
                             u"1\x15"),
              centred);
  doc.sections.front().header = header;
  doc.sections.front().footer = footer;
  ParaFormat title;
  title.alignment = kAlignCenter;
  b.paragraph(u"两栏排版标题", title, kSectionBreak);
  Section second = doc.sections.front();
  second.format.start = kSectionContinuous;
  second.format.columns.count = 2;
  second.format.columns.spacing = 425;
  doc.sections.push_back(second);
  for (int i = 0; i < 6; ++i)
    b.paragraph(u"第二节正文，分两栏排列的内容。");
  return b.take();
}

// Pictures and a table: an inline picture, a 2 x 2 table and a picture watermark.
std::unique_ptr<DocumentModel> PictureDocument() {
  DocBuilder b;
  auto &doc = b.doc();
  doc.pictures.push_back({wordproc::testing::SolidPng(16, 8, 0x3366CC), "png", 1440, 720});
  doc.pictures.push_back({wordproc::testing::SolidPng(10, 10, 0xCC3333), "png", 2880, 2880});
  CharFormat pic = b.chars();
  pic.picture = 0;
  b.paragraph(doc.main(), {{u"图：", b.chars()}, {u"\x01", pic}, {u"说明", b.chars()}});
  doc.tableRows.push_back({{2000, 3000}, false});
  ParaFormat cell;
  cell.tableDepth = 1;
  ParaFormat rowEnd = cell;
  rowEnd.rowEnd = true;
  rowEnd.tableRow = 1;
  for (int r = 0; r < 2; ++r) {
    b.paragraph(r ? u"乙一" : u"甲一", cell, kCellMark);
    b.paragraph(r ? u"乙二" : u"甲二", cell, kCellMark);
    b.paragraph(u"", rowEnd, kCellMark);
  }
  b.paragraph(u"表后段落");
  auto header = b.story(StoryKind::Header);
  b.paragraph(*header, u"页眉");
  Shape mark;
  mark.kind = ShapeKind::Picture;
  mark.picture = 1;
  mark.brightness = 0.75f;
  mark.contrast = 0.25f;
  mark.fillVisible = false;
  mark.lineVisible = false;
  mark.left = mark.top = kShapeCenter;
  mark.wrapType = 3;
  mark.behindText = true;
  header->shapes.push_back(mark);
  doc.sections.front().header = header;
  return b.take();
}

class DocInterop : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("qm-doc-interop-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    docs_["body"] = BodyDocument();
    docs_["layout"] = LayoutDocument();
    docs_["picture"] = PictureDocument();
    std::string files;
    for (auto &[name, doc] : docs_) {
      std::ofstream(dir_ / (name + ".doc"), std::ios::binary) << WriteDoc(*doc);
      files += " '" + (dir_ / (name + ".doc")).string() + "'";
    }
    if (HaveTool("soffice")) {
      // One start-up of LibreOffice for all documents.
      std::string profile = "file://" + (dir_ / "profile").string();
      std::string cmd = "cd '" + dir_.string() +
                        "' && timeout 180 soffice --headless -env:UserInstallation=" + profile +
                        " --convert-to fodt --outdir '" + (dir_ / "out").string() + "'" + files +
                        " >/dev/null 2>&1";
      converted_ = std::system(cmd.c_str()) == 0;
    }
  }
  static void TearDownTestSuite() {
    if (std::getenv("QM_KEEP_INTEROP"))
      return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
    docs_.clear();
  }
  static std::string Fodt(const std::string &name) {
    if (!HaveTool("soffice"))
      return {};
    return Slurp(dir_ / "out" / (name + ".fodt"));
  }
  static fs::path Doc(const std::string &name) { return dir_ / (name + ".doc"); }

  static inline fs::path dir_;
  static inline std::map<std::string, std::unique_ptr<DocumentModel>> docs_;
  static inline bool converted_ = false;
};

#define REQUIRE_FODT(var, name)                                                                    \
  if (!HaveTool("soffice"))                                                                        \
    GTEST_SKIP() << "LibreOffice (soffice) is not installed";                                      \
  std::string var = Fodt(name);                                                                    \
  ASSERT_FALSE(var.empty()) << "LibreOffice did not convert " << name << ".doc"

TEST_F(DocInterop, LibreOfficeReadsTextFontsAndParagraphFormats) {
  REQUIRE_FODT(x, "body");
  for (const char *text :
       {"关于开展安全检查的通知", "各部门：为进一步加强安全管理，", "Important", "2024年5月6日"})
    EXPECT_NE(x.find(text), std::string::npos) << text;

  std::string title =
      ParagraphStyle(x, "关于开展安全检查的通知") + SpanStyle(x, "关于开展安全检查的通知");
  EXPECT_NE(title.find("style:font-name-asian=\"黑体\""), std::string::npos) << title;
  EXPECT_NE(title.find("fo:font-size=\"22pt\""), std::string::npos) << title;
  EXPECT_NE(title.find("fo:font-weight=\"bold\""), std::string::npos) << title;
  EXPECT_NE(title.find("fo:text-align=\"center\""), std::string::npos) << title;

  std::string run = SpanStyle(x, "各部门");
  EXPECT_NE(run.find("style:font-name-asian=\"仿宋\""), std::string::npos) << run;
  EXPECT_NE(run.find("style:font-name=\"Arial\""), std::string::npos) << run;
  EXPECT_NE(run.find("fo:font-size=\"16pt\""), std::string::npos) << run;
  std::string body = ParagraphStyle(x, "各部门");
  EXPECT_NE(body.find("fo:text-align=\"justify\""), std::string::npos) << body;
  EXPECT_NEAR(Inches(body, 0, "fo:margin-left"), 420 / 1440.0, 0.01) << body;
  EXPECT_NEAR(Inches(body, 0, "fo:text-indent"), 640 / 1440.0, 0.01) << body;
  EXPECT_NEAR(Inches(body, 0, "fo:line-height"), 28 / 72.0, 0.01) << body;
  EXPECT_NEAR(Inches(body, 0, "fo:margin-bottom"), 12 / 72.0, 0.01) << body;

  std::string red = SpanStyle(x, ">Important<");
  EXPECT_NE(red.find("fo:color=\"#ff0000\""), std::string::npos) << red;
  EXPECT_NE(red.find("fo:font-style=\"italic\""), std::string::npos) << red;
  EXPECT_NE(red.find("style:text-underline-style=\"solid\""), std::string::npos) << red;

  EXPECT_NE(ParagraphStyle(x, "办公室").find("fo:text-align=\"end\""), std::string::npos);

  // The two list items: numbered with Chinese numerals, "一、" and "二、".
  size_t list = x.rfind("<text:list ", x.find("检查范围"));
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(x.find("检查内容"), x.find("</text:list>", list));
  EXPECT_NE(x.find("style:num-format=\"一, 二, 三, ...\""), std::string::npos);
  EXPECT_NE(x.find("style:num-suffix=\"、\""), std::string::npos);

  size_t layout = PageLayout(x);
  ASSERT_NE(layout, std::string::npos);
  EXPECT_NEAR(Inches(x, layout, "fo:page-width"), 11906 / 1440.0, 0.01);
  EXPECT_NEAR(Inches(x, layout, "fo:page-height"), 16838 / 1440.0, 0.01);
  EXPECT_NEAR(Inches(x, layout, "fo:margin-left"), 1587 / 1440.0, 0.01);
  EXPECT_NEAR(Inches(x, layout, "fo:margin-right"), 1474 / 1440.0, 0.01);
  EXPECT_EQ(x.find("style:print-orientation=\"landscape\"", layout), std::string::npos);
}

TEST_F(DocInterop, LibreOfficeReadsSectionsColumnsHeaderFooterAndWatermark) {
  REQUIRE_FODT(x, "layout");
  size_t layout = PageLayout(x);
  ASSERT_NE(layout, std::string::npos);
  EXPECT_NEAR(Inches(x, layout, "fo:page-width"), 14173 / 1440.0, 0.01);
  EXPECT_NEAR(Inches(x, layout, "fo:page-height"), 9978 / 1440.0, 0.01);
  EXPECT_NE(x.find("style:print-orientation=\"landscape\"", layout), std::string::npos);

  // The title stays in one column; the continuous section after it has two.
  size_t title = x.find("两栏排版标题");
  size_t section = x.find("<text:section ");
  ASSERT_NE(title, std::string::npos);
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(title, section);
  EXPECT_NE(x.find("第二节正文", section), std::string::npos);
  EXPECT_NE(x.find("fo:column-count=\"2\""), std::string::npos);
  EXPECT_EQ(x.find("fo:break-before=\"page\""), std::string::npos)
      << "the break must be continuous";

  size_t header = x.find("<style:header>");
  ASSERT_NE(header, std::string::npos);
  EXPECT_NE(x.find("某某市人民政府办公室", header), std::string::npos);
  std::string rule = ParagraphStyle(x, "某某市人民政府办公室");
  // One 0.75 pt rule under the paragraph, no other border.
  EXPECT_NE(rule.find("fo:border-bottom=\"0.7"), std::string::npos) << rule;
  EXPECT_EQ(rule.find("solid"), rule.rfind("solid")) << rule;

  size_t footer = x.find("<style:footer>");
  ASSERT_NE(footer, std::string::npos);
  size_t page = x.find("<text:page-number", footer);
  ASSERT_NE(page, std::string::npos) << "no PAGE field in the footer";

  // The WordArt: its text, drawn as font work, turned by 315 degrees.
  size_t art = x.find("内部资料");
  ASSERT_NE(art, std::string::npos) << "no text watermark";
  size_t shape = x.rfind("<draw:custom-shape", art);
  ASSERT_NE(shape, std::string::npos);
  EXPECT_LT(shape, x.find("某某市人民政府办公室", header)) << "the watermark belongs to the header";
  EXPECT_NE(x.find("draw:type=\"fontwork-plain-text\"", shape), std::string::npos);
  // LibreOffice turns counter-clockwise: 315 degrees clockwise is pi/4.
  size_t rotate = x.find("rotate (", shape);
  ASSERT_NE(rotate, std::string::npos);
  EXPECT_NEAR(std::atof(x.c_str() + rotate + 8), M_PI / 4, 1e-3);
  std::string look = StyleNamed(x, StyleNameAt(x, x.find("draw:style-name=", shape)));
  EXPECT_NE(look.find("draw:fill-color=\"#969696\""), std::string::npos) << look;
  EXPECT_NE(look.find("draw:opacity=\"50%\""), std::string::npos) << look;
  EXPECT_NE(look.find("draw:stroke=\"none\""), std::string::npos) << look;
  EXPECT_NE(look.find("style:horizontal-pos=\"center\""), std::string::npos) << look;
  EXPECT_NE(look.find("style:vertical-pos=\"middle\""), std::string::npos) << look;
  EXPECT_NEAR(Inches(x, shape, "svg:width"), 8 / 2.54, 0.02);
}

TEST_F(DocInterop, LibreOfficeReadsPicturesAndTables) {
  REQUIRE_FODT(x, "picture");
  EXPECT_NE(x.find("<table:table "), std::string::npos);
  size_t a = x.find("甲一"), b = x.find("甲二"), c = x.find("乙二"), after = x.find("表后段落");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(c, x.find("</table:table>"));
  EXPECT_GT(after, x.find("</table:table>"));
  // The inline picture in the body and the watermark picture in the header, both embedded.
  size_t header = x.find("<style:header>");
  ASSERT_NE(header, std::string::npos);
  EXPECT_NE(x.find("<office:binary-data>", header), std::string::npos) << "no picture watermark";
  size_t body = x.find("<office:text");
  EXPECT_NE(x.find("<office:binary-data>", body), std::string::npos) << "no inline picture";
}

TEST_F(DocInterop, AntiwordAndCatdocExtractTheText) {
  for (const char *tool : {"antiword", "catdoc"}) {
    if (!HaveTool(tool)) {
      std::cout << "skipping " << tool << ": not installed\n";
      continue;
    }
    for (const auto &[name, texts] : std::map<std::string, std::vector<std::string>>{
             {"body",
              {"关于开展安全检查的通知", "各部门：为进一步加强安全管理，Important。",
               "办公室 2024年5月6日"}},
             {"layout", {"两栏排版标题", "第二节正文，分两栏排列的内容。"}},
             {"picture", {"甲一", "乙二", "表后段落"}}}) {
      std::string cmd = std::string(tool) == "antiword"
                            ? "antiword -m UTF-8.txt '" + Doc(name).string() + "' 2>&1"
                            : "catdoc -d utf-8 '" + Doc(name).string() + "' 2>&1";
      std::string out = Capture(cmd);
      for (const std::string &t : texts)
        EXPECT_NE(out.find(t), std::string::npos) << tool << " " << name << ": " << t << "\n"
                                                  << out;
    }
  }
}

} // namespace
