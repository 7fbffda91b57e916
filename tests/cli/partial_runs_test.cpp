// The three partial runs of quillmark-cli format (--mode header, page, fontsize) on
// a .doc, a .docx made from it and a .txt: each does its one operation, and the
// rest of the document (text, paragraph formats, fonts, sections, header and
// footer) comes out as it went in. Both sides are read through the engine.
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "wordproc/model/document.h"
#include "wordproc/om/word.h"

namespace {

namespace fs = std::filesystem;
namespace om = wordproc::om;
using quillmark::Utf16ToUtf8;
using quillmark::testing::ProgramResult;
using quillmark::testing::RunProgram;
using quillmark::testing::TempDir;
using wordproc::CharFormat;
using wordproc::DocumentModel;
using wordproc::ParaFormat;
using wordproc::SectionFormat;
using wordproc::Story;

const std::string kCli = std::string(QM_BINARY_DIR) + "/bin/quillmark-cli";
const std::string kSamples = "../shared/samples";

// The sources: the .doc sample, a .docx made from it, the UTF-8 text sample, and
// the sample after a full run (its title at 22 points over a 10.5-point body, the
// sample itself has no text above 10.5 points) in both formats. Each run writes a
// Word document; a .txt source's output is named .doc.
struct Source {
  const char *name, *output;
  bool large; // has text above 10.5 points
};
void PrintTo(const Source &s, std::ostream *out) { *out << s.name; }

constexpr Source kSources[] = {
    {"notice.doc", "notice.doc", false},           {"notice.docx", "notice.docx", false},
    {"notice.utf8.txt", "notice.utf8.doc", false}, {"titled.doc", "titled.doc", true},
    {"titled.docx", "titled.docx", true},
};

// A character format in words, with font names instead of the document's indices.
std::string Describe(const DocumentModel &doc, const CharFormat &f) {
  std::ostringstream s;
  s << Utf16ToUtf8(doc.fontName(f.fontEastAsia)) << "/" << Utf16ToUtf8(doc.fontName(f.fontAscii))
    << " " << f.sizeHalfPoints / 2.0 << "pt";
  if (f.bold)
    s << " bold";
  if (f.italic)
    s << " italic";
  if (f.underline)
    s << " underline " << int(f.underline);
  if (f.strike)
    s << " strike";
  if (f.vertAlign)
    s << " vert " << int(f.vertAlign);
  if (f.color != wordproc::kAutoColor)
    s << " colour " << std::hex << f.color;
  if (f.picture != wordproc::kNoPicture)
    s << " picture";
  return s.str();
}

std::string Describe(const ParaFormat &f) {
  std::ostringstream s;
  s << "align " << int(f.alignment) << " indent " << f.leftIndent << "/" << f.rightIndent << "/"
    << f.firstLineIndent << " chars " << f.charLeftIndent << "/" << f.charRightIndent << "/"
    << f.charFirstLineIndent << " space " << f.spaceBefore << "/" << f.spaceAfter << " lines "
    << f.lineUnitBefore << "/" << f.lineUnitAfter << " rule " << int(f.lineRule) << " "
    << f.lineSpacing << " outline " << int(f.outlineLevel) << " list " << f.list << "."
    << int(f.listLevel) << " table " << int(f.tableDepth);
  for (const wordproc::Border &b : f.borders)
    s << " border " << int(b.lineStyle) << "/" << int(b.widthEighths);
  return s.str();
}

// One paragraph: its text, its format, and its characters' formats as stretches
// of one format each (so the way a writer splits runs does not matter).
struct Para {
  std::string text;
  ParaFormat format;
  std::vector<std::pair<int32_t, std::string>> chars; // stretch length, format
};

using SizeChange = std::function<uint16_t(uint16_t)>;

std::vector<Para> Paragraphs(const Story &story, const SizeChange &size = nullptr) {
  const DocumentModel &doc = story.document();
  std::vector<Para> out;
  for (int32_t i = 0; i < story.paragraphCount(); ++i) {
    Para p{Utf16ToUtf8(story.paragraphText(i)), story.paraFormat(i), {}};
    for (const wordproc::Run &run : story.paragraphRuns(i)) {
      CharFormat f = doc.charFormats[run.format];
      if (size)
        f.sizeHalfPoints = size(f.sizeHalfPoints);
      std::string described = Describe(doc, f);
      if (!p.chars.empty() && p.chars.back().second == described)
        p.chars.back().first += run.length;
      else if (run.length > 0)
        p.chars.emplace_back(run.length, described);
    }
    out.push_back(std::move(p));
  }
  return out;
}

void ExpectSameParagraphs(const std::vector<Para> &want, const std::vector<Para> &got) {
  ASSERT_EQ(got.size(), want.size()) << "paragraph count";
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("paragraph " + std::to_string(i + 1) + ": " + want[i].text);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_TRUE(got[i].format == want[i].format)
        << "paragraph format\n  was " << Describe(want[i].format) << "\n  now "
        << Describe(got[i].format);
    EXPECT_EQ(got[i].chars, want[i].chars) << "character formats";
  }
}

std::string StoryText(const std::shared_ptr<Story> &story) {
  return story ? Utf16ToUtf8(story->text()) : std::string();
}

std::string Describe(const SectionFormat &f) {
  std::ostringstream s;
  s << "page " << f.pageWidth << "x" << f.pageHeight << " orient " << int(f.orientation)
    << " margins " << f.topMargin << "/" << f.bottomMargin << "/" << f.leftMargin << "/"
    << f.rightMargin << " gutter " << f.gutter << "@" << int(f.gutterPos) << " header "
    << f.headerDistance << " footer " << f.footerDistance << " grid " << int(f.layoutMode) << "/"
    << f.linePitch << " first " << f.differentFirstPage << " start " << int(f.start) << " columns "
    << f.columns.count << "/" << f.columns.evenlySpaced << "/" << f.columns.lineBetween << "/"
    << f.columns.spacing << " numbers " << f.pageNumbers.numberStyle << "/"
    << f.pageNumbers.headingLevelForChapter << "/" << f.pageNumbers.includeChapterNumber << "/"
    << f.pageNumbers.chapterPageSeparator << "/" << f.pageNumbers.restartNumbering << "/"
    << f.pageNumbers.startingNumber;
  return s.str();
}

// Twips of a length in centimetres, as the page setup stores it.
int32_t Twips(double cm) { return static_cast<int32_t>(std::lround(cm * 1440 / 2.54)); }

class PartialRunTest : public ::testing::TestWithParam<Source> {
protected:
  void SetUp() override {
    if (!fs::exists(kSamples + "/notice.doc") || !fs::exists(kSamples + "/notice.utf8.txt"))
      GTEST_SKIP() << kSamples << " is missing: the shared samples are not beside the project";
    fs::copy_file(kSamples + "/notice.doc", src / "notice.doc");
    fs::copy_file(kSamples + "/notice.utf8.txt", src / "notice.utf8.txt");
    ProgramResult r =
        RunProgram(kCli, {"convert", src / "notice.doc", src / "notice.docx"}, logs.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (GetParam().large) {
      r = RunProgram(kCli,
                     {"format", "--settings", logs / "none.ini", "--set", "一段标题=1", "--set",
                      "标题字号=22", "--set", "正文字号=10.5", "--out", titled.path(),
                      src / "notice.doc"},
                     logs.path());
      ASSERT_EQ(r.exitCode, 0) << r.err;
      fs::copy_file(titled / "notice.doc", src / "titled.doc");
      r = RunProgram(kCli, {"convert", src / "titled.doc", src / "titled.docx"}, logs.path());
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }

  // Runs one mode on the source, with the job values on top of those a missing
  // setup.ini gives, and opens the source and the output.
  void Run(const std::string &mode, const std::vector<std::string> &sets) {
    std::vector<std::string> args = {"format",          "--mode", mode,      "--settings",
                                     logs / "none.ini", "--out",  out.path()};
    for (const std::string &s : sets)
      args.insert(args.end(), {"--set", s});
    args.push_back(src / GetParam().name);
    ProgramResult r = RunProgram(kCli, args, logs.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    before = app.Documents().Open(src / GetParam().name);
    after = app.Documents().Open(out / GetParam().output);
    was = before->model();
    is = after->model();
  }

  // Section by section: the format the run should leave (from the source's), and
  // whether the header and footer stories should be as they were.
  void
  ExpectSections(const std::function<void(SectionFormat &want, const SectionFormat &got)> &change,
                 bool sameHeaderAndFooter) {
    ASSERT_EQ(is->sections.size(), was->sections.size());
    for (std::size_t i = 0; i < was->sections.size(); ++i) {
      SCOPED_TRACE("section " + std::to_string(i + 1));
      SectionFormat want = was->sections[i].format;
      const SectionFormat &got = is->sections[i].format;
      change(want, got);
      EXPECT_TRUE(got == want) << "\n  want " << Describe(want) << "\n  got  " << Describe(got);
      if (sameHeaderAndFooter) {
        EXPECT_EQ(StoryText(is->sections[i].header), StoryText(was->sections[i].header));
        EXPECT_EQ(StoryText(is->sections[i].footer), StoryText(was->sections[i].footer));
      }
    }
  }

  TempDir src, titled, out, logs;
  om::Application app;
  std::optional<om::Document> before, after;
  std::shared_ptr<DocumentModel> was, is;
};

TEST_P(PartialRunTest, HeaderRunWritesHeaderAndFooterAndNothingElse) {
  ASSERT_NO_FATAL_FAILURE(
      Run("header", {"使用页眉=1", "页眉=某某局办公室", "页眉对齐=2", "页眉字体=楷体", "页眉字号=9",
                     "使用页码=1", "页码格式=1", "页码对齐=1"}));
  ExpectSameParagraphs(Paragraphs(was->main()), Paragraphs(is->main()));
  // The page numbers belong to the section; the rest of it stays.
  ExpectSections(
      [](SectionFormat &want, const SectionFormat &got) { want.pageNumbers = got.pageNumbers; },
      false);

  om::Section first = after->Sections().Item(1);
  om::Range header = first.Headers(om::wdHeaderFooterPrimary).Range();
  EXPECT_EQ(Utf16ToUtf8(header.Text()), "某某局办公室\r");
  EXPECT_EQ(header.ParagraphFormat().Alignment(), om::wdAlignParagraphRight);
  header.End(header.End() - 1);
  EXPECT_EQ(Utf16ToUtf8(header.Font().NameFarEast()), "楷体");
  EXPECT_EQ(header.Font().Size(), 9.0f);
  om::HeaderFooter footer = first.Footers(om::wdHeaderFooterPrimary);
  ASSERT_EQ(footer.Range().Fields().Count(), 1);
  EXPECT_EQ(footer.Range().Fields().Item(1).Type(), om::wdFieldPage);
  EXPECT_EQ(footer.Range().ParagraphFormat().Alignment(), om::wdAlignParagraphCenter);
  EXPECT_EQ(footer.PageNumbers().NumberStyle(), om::wdPageNumberStyleNumberInDash);
  EXPECT_FALSE(footer.PageNumbers().RestartNumberingAtSection());
}

TEST_P(PartialRunTest, PageRunSetsThePageAndNothingElse) {
  ASSERT_NO_FATAL_FAILURE(
      Run("page", {"纸张大小=1", "页方向=1", "上边距=3.7", "下边距=3.5", "左边距=2.8", "右边距=2.6",
                   "装订线=0.5", "装订线位置=2", "页眉边距=1.2", "页脚边距=1.4"}));
  ExpectSameParagraphs(Paragraphs(was->main()), Paragraphs(is->main()));
  ExpectSections(
      [](SectionFormat &want, const SectionFormat &got) {
        // B5 landscape with the job's margins, the gutter at the top, no grid.
        want.orientation = 1;
        want.pageWidth = Twips(25);
        want.pageHeight = Twips(17.6);
        want.topMargin = Twips(3.7);
        want.bottomMargin = Twips(3.5);
        want.leftMargin = Twips(2.8);
        want.rightMargin = Twips(2.6);
        want.gutter = Twips(0.5);
        want.gutterPos = om::wdGutterPosTop;
        want.headerDistance = Twips(1.2);
        want.footerDistance = Twips(1.4);
        want.layoutMode = om::wdLayoutModeDefault;
        want.differentFirstPage = false;
        // Centimetres pass through single-precision points: a twip either way is
        // the same length.
        for (auto field :
             {&SectionFormat::pageWidth, &SectionFormat::pageHeight, &SectionFormat::topMargin,
              &SectionFormat::bottomMargin, &SectionFormat::leftMargin, &SectionFormat::rightMargin,
              &SectionFormat::gutter, &SectionFormat::headerDistance,
              &SectionFormat::footerDistance})
          if (std::abs(got.*field - want.*field) <= 1)
            want.*field = got.*field;
      },
      true);
  EXPECT_FALSE(is->oddAndEvenPagesHeaderFooter);
}

TEST_P(PartialRunTest, FontSizeRunStepsTheLargeSizesAndNothingElse) {
  ASSERT_NO_FATAL_FAILURE(Run("fontsize", {"字号加减=0"}));
  int large = 0;
  for (int32_t i = 0; i < was->main().paragraphCount(); ++i)
    for (const wordproc::Run &run : was->main().paragraphRuns(i))
      large += was->charFormats[run.format].sizeHalfPoints > 21;
  EXPECT_EQ(large > 0, GetParam().large) << large << " runs above 10.5 points";
  // Above 10.5 points: 2 points more.
  ExpectSameParagraphs(
      Paragraphs(was->main(),
                 [](uint16_t halfPoints) { return halfPoints > 21 ? halfPoints + 4 : halfPoints; }),
      Paragraphs(is->main()));
  ExpectSections([](SectionFormat &, const SectionFormat &) {}, true);
}

INSTANTIATE_TEST_SUITE_P(Samples, PartialRunTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source> &info) {
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (c == '.')
                               c = '_';
                           return name;
                         });

} // namespace

namespace {

// A page-only run on a portrait document with a landscape page for a wide table:
// the portrait pages get the job's page, the landscape one keeps its own.
TEST(PageOnlyRunTest, KeepsASectionTurnedTheOtherWay) {
  TempDir src, out, logs;
  {
    om::Application app;
    om::Document doc = app.Documents().Add();
    doc.Content().Text(u"正文第一页\r宽表格一页\r正文第三页\r");
    // The later break first, so the earlier position still holds.
    doc.Range(12, 12).InsertBreak(om::wdSectionBreakNextPage);
    doc.Range(6, 6).InsertBreak(om::wdSectionBreakNextPage);
    ASSERT_EQ(doc.Sections().Count(), 3);
    om::PageSetup turned = doc.Sections().Item(2).PageSetup();
    turned.Orientation(om::wdOrientLandscape);
    turned.LeftMargin(app.CentimetersToPoints(1));
    doc.SaveAs(src / "mixed.doc");
  }
  ProgramResult r =
      RunProgram(kCli,
                 {"format", "--mode", "page", "--settings", logs / "none.ini", "--set",
                  "纸张大小=0", "--set", "左边距=2.8", "--out", out.path(), src / "mixed.doc"},
                 logs.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  om::Application app;
  std::shared_ptr<DocumentModel> is = app.Documents().Open(out / "mixed.doc").model();
  ASSERT_EQ(is->sections.size(), 3u);
  for (std::size_t i : {0u, 2u}) {
    SCOPED_TRACE("section " + std::to_string(i + 1));
    EXPECT_EQ(is->sections[i].format.orientation, 0);
    EXPECT_NEAR(is->sections[i].format.pageWidth, Twips(21), 1);
    EXPECT_NEAR(is->sections[i].format.leftMargin, Twips(2.8), 1);
  }
  EXPECT_EQ(is->sections[1].format.orientation, 1);
  EXPECT_GT(is->sections[1].format.pageWidth, is->sections[1].format.pageHeight);
  EXPECT_NEAR(is->sections[1].format.leftMargin, Twips(1), 1);
}

} // namespace
