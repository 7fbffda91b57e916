// Page setup from the job's page values.
#include "worker/formatting/operations.h"

#include "support/temp_dir.h"
#include "worker/formatting/operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::ApplyPageSetup;
using quillmark::formatting::ApplyPageSetupKeepingTurnedSections;

// The engine keeps lengths in twentieths of a point.
constexpr float kTwip = 0.026f;

class PageSetupTest : public OperationTest {
protected:
  void SetUp() override { SetParagraphs({u"标题", u"正文"}); }
  float Cm(float cm) { return app.CentimetersToPoints(cm); }
  PageSetup Section(int32_t i) { return doc.Sections().Item(i).PageSetup(); }
};

TEST_F(PageSetupTest, PaperAndOrientation) {
  const struct {
    const char *paper, *orientation;
    float widthCm, heightCm;
  } cases[] = {
      {"0", "0", 21, 29.7f},
      {"0", "1", 29.7f, 21},
      {"1", "0", 17.6f, 25},
      {"1", "1", 25, 17.6f},
      {"2", "0", 29.7f, 42},
      {"2", "1", 42, 29.7f},
      // Any other paper: the size is what the orientation change left of A4.
      {"7", "0", 21, 29.7f},
      {"7", "1", 29.7f, 21},
      {"", "1", 29.7f, 21},
      // Any orientation but "0" is landscape.
      {"1", "2", 25, 17.6f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("paper ") + c.paper + ", orientation " + c.orientation);
    // From a landscape page (letter, or A4 for a paper the table does not name), so
    // that no result comes from the page as it was.
    doc = app.Documents().Add();
    SetUp();
    doc.PageSetup().Orientation(wdOrientLandscape);
    if (std::string(c.paper) != "7" && std::string(c.paper) != "") {
      doc.PageSetup().PageWidth(792);
      doc.PageSetup().PageHeight(612);
    }
    Set(JobSetting::纸张大小, c.paper);
    Set(JobSetting::页方向, c.orientation);
    ASSERT_TRUE(Run(ApplyPageSetup));
    PageSetup ps = doc.PageSetup();
    EXPECT_EQ(ps.Orientation(),
              std::string(c.orientation) == "0" ? wdOrientPortrait : wdOrientLandscape);
    EXPECT_NEAR(ps.PageWidth(), Cm(c.widthCm), kTwip);
    EXPECT_NEAR(ps.PageHeight(), Cm(c.heightCm), kTwip);
  }
}

TEST_F(PageSetupTest, MarginsGutterAndDistances) {
  Set(JobSetting::上边距, "3.7");
  Set(JobSetting::下边距, "3.5");
  Set(JobSetting::左边距, "2.8");
  Set(JobSetting::右边距, "2.6");
  Set(JobSetting::装订线, "0.5");
  Set(JobSetting::页眉边距, "1.5");
  Set(JobSetting::页脚边距, " 2.5 ");
  // A document grid and separate first-page and even-page headers, which go.
  PageSetup before = doc.PageSetup();
  before.LayoutMode(wdLayoutModeLineGrid);
  before.OddAndEvenPagesHeaderFooter(wdTrue);
  before.DifferentFirstPageHeaderFooter(wdTrue);
  for (const auto &[value, pos] : {std::pair{"0", wdGutterPosLeft},
                                   {"1", wdGutterPosRight},
                                   {"2", wdGutterPosTop},
                                   {"left", wdGutterPosTop}}) {
    SCOPED_TRACE(value);
    Set(JobSetting::装订线位置, value);
    ASSERT_TRUE(Run(ApplyPageSetup));
    PageSetup ps = doc.PageSetup();
    EXPECT_EQ(ps.GutterPos(), pos);
    EXPECT_NEAR(ps.TopMargin(), Cm(3.7f), kTwip);
    EXPECT_NEAR(ps.BottomMargin(), Cm(3.5f), kTwip);
    EXPECT_NEAR(ps.LeftMargin(), Cm(2.8f), kTwip);
    EXPECT_NEAR(ps.RightMargin(), Cm(2.6f), kTwip);
    EXPECT_NEAR(ps.Gutter(), Cm(0.5f), kTwip);
    EXPECT_NEAR(ps.HeaderDistance(), Cm(1.5f), kTwip);
    EXPECT_NEAR(ps.FooterDistance(), Cm(2.5f), kTwip);
    EXPECT_EQ(ps.LayoutMode(), wdLayoutModeDefault);
    EXPECT_EQ(ps.OddAndEvenPagesHeaderFooter(), wdFalse);
    EXPECT_EQ(ps.DifferentFirstPageHeaderFooter(), wdFalse);
  }
}

TEST_F(PageSetupTest, EverySectionWhereverTheSelectionStands) {
  doc.Range(3, 3).InsertBreak(wdSectionBreakNextPage);
  Section(2).Orientation(wdOrientLandscape);
  Section(2).LeftMargin(Cm(1));
  app.Selection().SetRange(0, 0);
  Set(JobSetting::纸张大小, "1");
  ASSERT_TRUE(Run(ApplyPageSetup));
  for (int32_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Section(i).Orientation(), wdOrientPortrait);
    EXPECT_NEAR(Section(i).PageWidth(), Cm(17.6f), kTwip);
    EXPECT_NEAR(Section(i).PageHeight(), Cm(25), kTwip);
    EXPECT_NEAR(Section(i).LeftMargin(), Cm(2.5f), kTwip);
  }
  EXPECT_EQ(app.Selection().Start(), 0) << "the selection is not moved";
  EXPECT_EQ(app.Selection().End(), 0);
}

// The page-only run sets up the sections in the first one's orientation; a
// landscape section with its own margins in a portrait document stays as it was.
TEST_F(PageSetupTest, PageOnlyKeepsASectionTurnedTheOtherWay) {
  doc.Range(3, 3).InsertBreak(wdSectionBreakNextPage);
  doc.Range(doc.Content().End() - 1, doc.Content().End() - 1).InsertBreak(wdSectionBreakNextPage);
  ASSERT_EQ(doc.Sections().Count(), 3);
  Section(2).Orientation(wdOrientLandscape);
  Section(2).LeftMargin(Cm(1));
  Section(2).TopMargin(Cm(1.2f));
  // A later portrait section on another paper is set up like the first.
  Section(3).PageWidth(612);
  Section(3).PageHeight(792);
  Section(3).LeftMargin(Cm(1));
  const float turnedWidth = Section(2).PageWidth(), turnedHeight = Section(2).PageHeight();
  app.Selection().SetRange(0, 0);
  Set(JobSetting::纸张大小, "1");
  ASSERT_TRUE(Run(ApplyPageSetupKeepingTurnedSections));
  for (int32_t i : {1, 3}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Section(i).Orientation(), wdOrientPortrait);
    EXPECT_NEAR(Section(i).PageWidth(), Cm(17.6f), kTwip);
    EXPECT_NEAR(Section(i).PageHeight(), Cm(25), kTwip);
    EXPECT_NEAR(Section(i).LeftMargin(), Cm(2.5f), kTwip);
    EXPECT_NEAR(Section(i).TopMargin(), Cm(3), kTwip);
  }
  EXPECT_EQ(Section(2).Orientation(), wdOrientLandscape);
  EXPECT_EQ(Section(2).PageWidth(), turnedWidth);
  EXPECT_EQ(Section(2).PageHeight(), turnedHeight);
  EXPECT_NEAR(Section(2).LeftMargin(), Cm(1), kTwip);
  EXPECT_NEAR(Section(2).TopMargin(), Cm(1.2f), kTwip);

  // Asked for landscape, the portrait sections turn; the landscape one still keeps
  // its own margins.
  Set(JobSetting::页方向, "1");
  ASSERT_TRUE(Run(ApplyPageSetupKeepingTurnedSections));
  EXPECT_EQ(Section(1).Orientation(), wdOrientLandscape);
  EXPECT_NEAR(Section(1).PageWidth(), Cm(25), kTwip);
  EXPECT_NEAR(Section(3).PageWidth(), Cm(25), kTwip);
  EXPECT_NEAR(Section(2).LeftMargin(), Cm(1), kTwip);
}

// Margins meant for the paper asked for fit it even when the document came on a
// page too small for them.
TEST_F(PageSetupTest, MarginsForALargerPaperAreNotCheckedAgainstTheOldPage) {
  PageSetup old = doc.PageSetup();
  old.TopMargin(Cm(0.5f));
  old.BottomMargin(Cm(0.5f));
  old.LeftMargin(Cm(0.5f));
  old.RightMargin(Cm(0.5f));
  old.PageWidth(Cm(6));
  old.PageHeight(Cm(8));
  Set(JobSetting::纸张大小, "2");
  Set(JobSetting::页方向, "1");
  Set(JobSetting::左边距, "4");
  Set(JobSetting::右边距, "4");
  ASSERT_TRUE(Run(ApplyPageSetup));
  PageSetup ps = doc.PageSetup();
  EXPECT_NEAR(ps.PageWidth(), Cm(42), kTwip);
  EXPECT_NEAR(ps.PageHeight(), Cm(29.7f), kTwip);
  EXPECT_NEAR(ps.LeftMargin(), Cm(4), kTwip);
  EXPECT_NEAR(ps.RightMargin(), Cm(4), kTwip);
  EXPECT_NEAR(ps.TopMargin(), Cm(3), kTwip);
}

// Sections of different sizes each grow to the paper before their margins are set.
TEST_F(PageSetupTest, EachSectionGrowsOnItsOwn) {
  doc.Range(3, 3).InsertBreak(wdSectionBreakNextPage);
  PageSetup small = Section(2);
  small.TopMargin(Cm(0.5f));
  small.BottomMargin(Cm(0.5f));
  small.LeftMargin(Cm(0.5f));
  small.RightMargin(Cm(0.5f));
  small.PageWidth(Cm(6));
  small.PageHeight(Cm(8));
  Set(JobSetting::纸张大小, "2");
  Set(JobSetting::左边距, "4");
  Set(JobSetting::右边距, "4");
  ASSERT_TRUE(Run(ApplyPageSetup));
  for (int32_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(Section(i).PageWidth(), Cm(29.7f), kTwip);
    EXPECT_NEAR(Section(i).PageHeight(), Cm(42), kTwip);
    EXPECT_NEAR(Section(i).LeftMargin(), Cm(4), kTwip);
  }
}

// The first value that does not convert, or that the engine refuses, ends the
// operation; what came before it stays applied.
TEST_F(PageSetupTest, AFailingStepKeepsTheStepsBeforeIt) {
  Set(JobSetting::纸张大小, "1");
  Set(JobSetting::页方向, "1");
  Set(JobSetting::上边距, "");
  EXPECT_FALSE(Run(ApplyPageSetup));
  PageSetup ps = doc.PageSetup();
  EXPECT_EQ(ps.Orientation(), wdOrientLandscape);
  EXPECT_NEAR(ps.PageWidth(), Cm(29.7f), kTwip) << "A4 turned, not B5";
  EXPECT_NEAR(ps.TopMargin(), 72, kTwip) << "the margins stay";

  // Margins that fit A4 but leave no room for text on B5 (17.6 cm wide): the
  // engine refuses the paper.
  doc = app.Documents().Add();
  Set(JobSetting::页方向, "0");
  Set(JobSetting::上边距, "3");
  Set(JobSetting::左边距, "8.5");
  Set(JobSetting::右边距, "8.5");
  EXPECT_FALSE(Run(ApplyPageSetup));
  ps = doc.PageSetup();
  EXPECT_NEAR(ps.LeftMargin(), Cm(8.5f), kTwip);
  EXPECT_NEAR(ps.RightMargin(), Cm(8.5f), kTwip);
  EXPECT_NEAR(ps.FooterDistance(), Cm(1.75f), kTwip);
  EXPECT_NEAR(ps.PageWidth(), Cm(21), kTwip) << "the paper is not changed";
  EXPECT_NEAR(ps.PageHeight(), Cm(29.7f), kTwip);
}

// A value that does not convert ends the operation with the paper as it was: the
// page is never grown for a paper the operation does not reach, and a page grown
// before a step the engine refuses goes back to its size.
TEST_F(PageSetupTest, AFailureLeavesThePaperAsItWas) {
  const float letterWidth = 612, letterHeight = 792, a4Width = Cm(21), a4Height = Cm(29.7f);
  struct Case {
    const char *name;
    bool letterDocx; // else the engine's new A4 document
    std::vector<std::pair<JobSetting, const char *>> values;
    int setLengths; // how many of top, bottom, left, right, gutter, header, footer are set
  };
  const Case cases[] = {
      {"Letter .docx, A4 asked, 上边距 empty", true, {{JobSetting::上边距, ""}}, 0},
      {"A4, A3 asked, 上边距 empty",
       false,
       {{JobSetting::纸张大小, "2"}, {JobSetting::上边距, ""}},
       0},
      {"A4, A3 asked, 页脚边距 not a number",
       false,
       {{JobSetting::纸张大小, "2"}, {JobSetting::页脚边距, "1,75"}},
       6},
      // The gutter leaves no room for text: refused after the margins.
      {"Letter .docx, A4 asked, gutter refused", true, {{JobSetting::装订线, "25"}}, 4},
  };
  const float jobLengths[] = {Cm(3), Cm(3), Cm(2.5f), Cm(2.5f), 0, Cm(1.5f), Cm(1.75f)};
  auto lengths = [](PageSetup ps) {
    return std::vector<float>{ps.TopMargin(),     ps.BottomMargin(), ps.LeftMargin(),
                              ps.RightMargin(),   ps.Gutter(),       ps.HeaderDistance(),
                              ps.FooterDistance()};
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    values = DefaultValues();
    for (const auto &[name, value] : c.values)
      Set(name, value);
    quillmark::testing::TempDir dir;
    doc = app.Documents().Add();
    SetUp();
    if (c.letterDocx) {
      doc.PageSetup().PageWidth(letterWidth);
      doc.PageSetup().PageHeight(letterHeight);
      doc.SaveAs(dir / "letter.docx");
      doc.Close();
      doc = app.Documents().Open(dir / "letter.docx");
    }
    doc.PageSetup().Gutter(Cm(0.3f)); // unlike the job's, so a set gutter shows
    const std::vector<float> before = lengths(doc.PageSetup());

    EXPECT_FALSE(Run(ApplyPageSetup));
    PageSetup ps = doc.PageSetup();
    EXPECT_NEAR(ps.PageWidth(), c.letterDocx ? letterWidth : a4Width, kTwip);
    EXPECT_NEAR(ps.PageHeight(), c.letterDocx ? letterHeight : a4Height, kTwip);
    const std::vector<float> after = lengths(ps);
    for (int i = 0; i < 7; ++i)
      EXPECT_NEAR(after[i], i < c.setLengths ? jobLengths[i] : before[i], kTwip) << "length " << i;
  }
}

} // namespace
