// LibreOffice judges our .docx files: it converts them to plain text and to flat ODF,
// and the result must show the text, alignment, fonts, sizes, page setup, header,
// footer, table, picture and watermark that we wrote. Skips without soffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "formats/model_builder.h"
#include "support/libreoffice.h"
#include "wordproc/formats/registry.h"

namespace fs = std::filesystem;

namespace wordproc {
namespace {

using testing::DocBuilder;

using quillmark::testing::HaveTool;
using quillmark::testing::Slurp;

class Workspace {
public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "qm-docx-lo-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path &dir() const { return dir_; }

  // Converts file to the given filter with a profile of our own; the converted text.
  std::string convert(const fs::path &file, const std::string &filter,
                      const std::string &extension) {
    std::string cmd = "cd '" + dir_.string() + "' && timeout 240 soffice --headless --norestore " +
                      "-env:UserInstallation=file://" + (dir_ / "profile").string() +
                      " --convert-to '" + filter + "' --outdir '" + (dir_ / "out").string() +
                      "' '" + file.string() + "' >/dev/null 2>&1";
    std::system(cmd.c_str());
    return Slurp(dir_ / "out" / (file.stem().string() + "." + extension));
  }

private:
  fs::path dir_;
};

std::unique_ptr<DocumentModel> SampleDocument() {
  DocBuilder b;
  DocumentModel &doc = b.doc();
  CharFormat title = b.chars();
  title.fontEastAsia = doc.font(u"黑体");
  title.fontAscii = doc.font(u"Arial");
  title.sizeHalfPoints = 44;
  title.bold = true;
  CharFormat body = b.chars();
  body.fontEastAsia = doc.font(u"仿宋");
  body.sizeHalfPoints = 32;
  ParaFormat centered;
  centered.alignment = kAlignCenter;
  ParaFormat justified;
  justified.alignment = kAlignJustify;
  justified.charFirstLineIndent = 200;
  justified.firstLineIndent = 640;
  justified.lineRule = kLineSpaceExactly;
  justified.lineSpacing = 560;
  b.paragraph(doc.main(), {{u"关于开展检查工作的通知", title}}, centered, kSectionBreak);
  b.paragraph(doc.main(), {{u"各部门：现将有关事项通知如下。", body}}, justified);

  ParaFormat cell;
  cell.tableDepth = 1;
  ParaFormat rowEnd = cell;
  rowEnd.rowEnd = true;
  rowEnd.tableRow = 1;
  doc.tableRows.push_back(TableRow{{2400, 2400}, false});
  b.paragraph(u"单元甲", cell, kCellMark);
  b.paragraph(u"单元乙", cell, kCellMark);
  b.paragraph(u"", rowEnd, kCellMark);

  doc.pictures.push_back(Picture{testing::SolidPng(20, 10), "png", 1200, 600});
  CharFormat picture = b.chars();
  picture.picture = 0;
  b.paragraph(doc.main(), {{u"图：", body}, {u"\x01", picture}});

  auto header = b.story(StoryKind::Header);
  b.paragraph(*header, u"页眉文字", centered);
  Shape mark;
  mark.kind = ShapeKind::TextEffect;
  mark.text = u"内部资料";
  mark.fontName = u"宋体";
  mark.fillColor = 0xFF0000;
  mark.fillTransparency = 0.5f;
  mark.lineVisible = false;
  mark.rotation = 315;
  mark.left = mark.top = kShapeCenter;
  mark.width = 226.8f;
  mark.wrapType = 3;
  header->shapes.push_back(mark);
  auto footer = b.story(StoryKind::Footer);
  b.paragraph(*footer,
              u"\x13 PAGE \x14"
              u"1\x15",
              centered);

  Section first = doc.sections[0];
  first.header = header;
  first.footer = footer;
  first.format.pageNumbers.numberStyle = 57;
  Section second = first;
  second.format.start = kSectionContinuous;
  second.format.columns.count = 2;
  doc.sections = {first, second};
  return b.take();
}

class DocxLibreOffice : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!HaveTool("soffice"))
      return;
    workspace_ = new Workspace;
    const fs::path file = workspace_->dir() / "sample.docx";
    WriteDocumentFile(*SampleDocument(), file.string(), "docx");
    text_ = new std::string(workspace_->convert(file, "txt:Text (encoded):UTF8", "txt"));
    flat_ = new std::string(workspace_->convert(file, "fodt", "fodt"));
  }
  static void TearDownTestSuite() {
    delete workspace_;
    delete text_;
    delete flat_;
    workspace_ = nullptr;
  }
  void SetUp() override {
    if (!HaveTool("soffice"))
      GTEST_SKIP() << "soffice is not installed";
    if (flat_->empty())
      GTEST_SKIP() << "LibreOffice did not convert the file (it may not start here)";
  }
  static bool Has(const std::string &s, const std::string &what) {
    return s.find(what) != std::string::npos;
  }

  static Workspace *workspace_;
  static std::string *text_, *flat_;
};

Workspace *DocxLibreOffice::workspace_ = nullptr;
std::string *DocxLibreOffice::text_ = nullptr;
std::string *DocxLibreOffice::flat_ = nullptr;

TEST_F(DocxLibreOffice, ReadsTheText) {
  for (const char *expected :
       {"关于开展检查工作的通知", "各部门：现将有关事项通知如下。", "单元甲", "单元乙", "图："})
    EXPECT_TRUE(Has(*text_, expected)) << expected << " in\n" << *text_;
}

TEST_F(DocxLibreOffice, ReadsFontsSizesAndAlignment) {
  const std::string &x = *flat_;
  EXPECT_TRUE(Has(x, "style:font-name-asian=\"黑体\"")) << "title font";
  EXPECT_TRUE(Has(x, "style:font-name-asian=\"仿宋\"")) << "body font";
  EXPECT_TRUE(Has(x, "fo:font-size=\"22pt\"")) << "title size";
  EXPECT_TRUE(Has(x, "fo:font-size=\"16pt\"")) << "body size";
  EXPECT_TRUE(Has(x, "fo:font-weight=\"bold\""));
  EXPECT_TRUE(Has(x, "fo:text-align=\"center\""));
  EXPECT_TRUE(Has(x, "fo:text-align=\"justify\""));
  // LibreOffice states the exact 28 pt in inches or centimetres, as its locale has it.
  EXPECT_TRUE(Has(x, "fo:line-height=\"0.389in\"") || Has(x, "fo:line-height=\"0.988cm\"") ||
              Has(x, "fo:line-height=\"28pt\""))
      << "exact line spacing of 28 pt";
}

TEST_F(DocxLibreOffice, ReadsSectionsHeaderFooterTableAndPicture) {
  const std::string &x = *flat_;
  EXPECT_TRUE(Has(x, "fo:column-count=\"2\"")) << "second section in two columns";
  EXPECT_TRUE(Has(x, "页眉文字"));
  EXPECT_TRUE(Has(x, "<text:page-number")) << "PAGE field in the footer";
  EXPECT_TRUE(Has(x, "<table:table ")) << "table";
  EXPECT_TRUE(Has(x, "<draw:image")) << "inline picture";
  EXPECT_TRUE(Has(x, "内部资料")) << "text watermark in the header";
}

} // namespace
} // namespace wordproc
