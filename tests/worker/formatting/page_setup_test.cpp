// Page setup from the job's page values.
#include "worker/formatting/operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::ApplyPageSetup;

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

} // namespace
