// The header and footer operation on documents built in code: the header line with
// its font, size and alignment, the PAGE field with the section's page-number
// settings, the switches that empty them, and the combined header's rules.
#include "worker/formatting/header_footer.h"

#include "common/automation_error.h"
#include "common/text.h"
#include "operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::ApplyHeaderFooter;
using quillmark::formatting::CombinedHeaderText;
using quillmark::formatting::HeaderLineCapacity;
using quillmark::formatting::TitleLine;

class HeaderFooterTest : public OperationTest {
protected:
  void SetUp() override {
    SetParagraphs({u"　　关于开展安全检查的通知", u"　　各部门：现将有关事项通知如下。"});
    Set(JobSetting::使用页眉, "1");
    Set(JobSetting::页眉, "某某市人民政府办公室");
    Set(JobSetting::组合页眉, "0");
    Set(JobSetting::页眉对齐, "1");
    Set(JobSetting::页眉字体, "黑体");
    Set(JobSetting::页眉字号, "9");
    Set(JobSetting::使用页码, "1");
    Set(JobSetting::页码格式, "1");
    Set(JobSetting::页码对齐, "1");
  }

  HeaderFooter Header() { return doc.Sections().Item(1).Headers(wdHeaderFooterPrimary); }
  HeaderFooter Footer() { return doc.Sections().Item(1).Footers(wdHeaderFooterPrimary); }
  std::vector<std::u16string> HeaderParas() { return omtest::StoryParagraphs(*Header().story()); }
  std::vector<std::u16string> FooterParas() { return omtest::StoryParagraphs(*Footer().story()); }
  // A document that already has a header and a footer of its own.
  void FillHeaderAndFooter() {
    Header().Range().Text(u"旧页眉第一段\r旧页眉第二段");
    Footer().Range().Text(u"第 页 旧页脚");
  }
  // The window as every run leaves it: main text, print layout, one pane.
  void ExpectBackInTheMainText() {
    Window w = app.ActiveWindow();
    EXPECT_EQ(w.ActivePane().View().SeekView(), wdSeekMainDocument);
    EXPECT_EQ(w.ActivePane().View().Type(), wdPrintView);
    EXPECT_EQ(w.Panes().Count(), 1);
    EXPECT_EQ(app.Selection().StoryType(), wdMainTextStory);
  }
};

TEST_F(HeaderFooterTest, WritesTheHeaderLineAndThePageFieldByAlignmentAndStyle) {
  struct Case {
    const char *align, *style;
    int32_t alignment, numberStyle;
  } cases[] = {
      {"0", "0", wdAlignParagraphJustify, wdPageNumberStyleArabic},
      {"1", "1", wdAlignParagraphCenter, wdPageNumberStyleNumberInDash},
      {"2", "2", wdAlignParagraphRight, wdPageNumberStyleNumberInDash},
      {"7", "", wdAlignParagraphRight, wdPageNumberStyleNumberInDash},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("alignment ") + c.align + ", style \"" + c.style + "\"");
    FillHeaderAndFooter();
    Window w = app.ActiveWindow();
    w.View().Type(wdNormalView);
    w.View().SplitSpecial(wdPaneNone + 1); // a split window
    app.Selection().SetRange(2, 6);
    Set(JobSetting::页眉对齐, c.align);
    Set(JobSetting::页码对齐, c.align);
    Set(JobSetting::页码格式, c.style);
    ASSERT_TRUE(Run(ApplyHeaderFooter));

    EXPECT_EQ(HeaderParas(), std::vector<std::u16string>{u"某某市人民政府办公室\r"});
    Range header = Header().Range();
    EXPECT_EQ(header.ParagraphFormat().Alignment(), c.alignment);
    Range text = Header().Range();
    text.End(text.End() - 1);
    EXPECT_EQ(text.Font().Name(), u"黑体");
    EXPECT_EQ(text.Font().NameFarEast(), u"黑体");
    EXPECT_EQ(text.Font().Size(), 9.0f);

    // The footer holds the PAGE field and nothing else.
    EXPECT_EQ(FooterParas(), std::vector<std::u16string>{u"\x13 PAGE \x14"
                                                         u"1\x15\r"});
    Range footer = Footer().Range();
    ASSERT_EQ(footer.Fields().Count(), 1);
    EXPECT_EQ(footer.Fields().Item(1).Type(), wdFieldPage);
    EXPECT_EQ(footer.ParagraphFormat().Alignment(), c.alignment);
    PageNumbers numbers = Footer().PageNumbers();
    EXPECT_EQ(numbers.NumberStyle(), c.numberStyle);
    EXPECT_EQ(numbers.HeadingLevelForChapter(), 0);
    EXPECT_FALSE(numbers.IncludeChapterNumber());
    EXPECT_EQ(numbers.ChapterPageSeparator(), wdSeparatorHyphen);
    EXPECT_FALSE(numbers.RestartNumberingAtSection());
    EXPECT_EQ(numbers.StartingNumber(), 0);

    ExpectBackInTheMainText();
    EXPECT_EQ(app.Selection().Start(), 2) << "the selection returns to where it was";
    EXPECT_EQ(app.Selection().End(), 6);
    EXPECT_EQ(Lines()[0], u"　　关于开展安全检查的通知");
  }
}

TEST_F(HeaderFooterTest, SwitchedOffHeaderAndPageNumbersLeaveBothEmpty) {
  for (const char *footer : {"0", "1"}) {
    SCOPED_TRACE(std::string("使用页码 ") + footer);
    FillHeaderAndFooter();
    app.ActiveWindow().View().Type(wdOutlineView);
    Set(JobSetting::使用页眉, "0");
    Set(JobSetting::使用页码, footer);
    ASSERT_TRUE(Run(ApplyHeaderFooter));
    // Deleting from the start of the header takes both old paragraphs.
    EXPECT_EQ(HeaderParas(), std::vector<std::u16string>{u"\r"});
    if (std::string(footer) == "0")
      EXPECT_EQ(FooterParas(), std::vector<std::u16string>{u"\r"});
    else
      EXPECT_EQ(FooterParas(), std::vector<std::u16string>{u"\x13 PAGE \x14"
                                                           u"1\x15\r"});
    ExpectBackInTheMainText();
  }
}

TEST_F(HeaderFooterTest, AnEmptyHeaderTextStillFormatsTheHeaderParagraph) {
  Set(JobSetting::页眉, "");
  Set(JobSetting::页眉对齐, "2");
  Set(JobSetting::页眉字号, "14");
  ASSERT_TRUE(Run(ApplyHeaderFooter));
  EXPECT_EQ(HeaderParas(), std::vector<std::u16string>{u"\r"});
  Range mark = Header().Range();
  EXPECT_EQ(mark.ParagraphFormat().Alignment(), wdAlignParagraphRight);
  EXPECT_EQ(mark.Font().Name(), u"黑体");
  EXPECT_EQ(mark.Font().Size(), 14.0f);
}

TEST_F(HeaderFooterTest, OnlyTheLastLineOfAWrappingHeaderGetsItsFont) {
  // Fifty wide characters at 10.5 points: two lines of an A4 text width.
  std::string wide;
  for (int i = 0; i < 50; ++i)
    wide += "字";
  Set(JobSetting::页眉, wide);
  ASSERT_TRUE(Run(ApplyHeaderFooter));
  auto sizeAt = [&](int32_t i) {
    Range r = Header().Range();
    r.SetRange(i, i + 1);
    return r.Font().Size();
  };
  int32_t firstChanged = 0;
  while (firstChanged < 50 && sizeAt(firstChanged) == 10.5f)
    ++firstChanged;
  EXPECT_GT(firstChanged, 0) << "the first line keeps its size";
  EXPECT_LT(firstChanged, 50);
  for (int32_t i = firstChanged; i < 50; ++i)
    ASSERT_EQ(sizeAt(i), 9.0f) << i;
}

TEST_F(HeaderFooterTest, ASizeThatIsNoNumberEndsTheOperationAfterTheFontName) {
  FillHeaderAndFooter();
  Set(JobSetting::页眉字号, "九号");
  EXPECT_FALSE(Run(ApplyHeaderFooter));
  EXPECT_EQ(HeaderParas(), std::vector<std::u16string>{u"某某市人民政府办公室\r"});
  Range text = Header().Range();
  text.End(text.End() - 1);
  EXPECT_EQ(text.Font().Name(), u"黑体");
  EXPECT_EQ(text.Font().Size(), 10.5f);
  EXPECT_EQ(FooterParas(), std::vector<std::u16string>{u"第 页 旧页脚\r"})
      << "the footer is left as it was";
}

TEST_F(HeaderFooterTest, CombinedHeaderAddsTheTitleAndIsCentred) {
  Set(JobSetting::组合页眉, "1");
  Set(JobSetting::页眉对齐, "2"); // not read for the combined header
  Set(JobSetting::页眉, "某某公司");
  struct Case {
    const char *titled, *size;
    std::u16string header;
  } cases[] = {
      {"1", "10", u"某某公司　关于开展安全检查的通知"},
      {"0", "10", u"某某公司"}, // the first paragraph is body text: no title to add
      // 16 cm at 40 points (14.13 mm a character): 11 characters, so the title is cut.
      {"1", "40", u"某某公司　关于开展……"},
  };
  Set(JobSetting::纸张大小, "0");
  Set(JobSetting::页方向, "0");
  Set(JobSetting::左边距, "2.5");
  Set(JobSetting::右边距, "2.5");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("一段标题 ") + c.titled + ", size " + c.size);
    Set(JobSetting::一段标题, c.titled);
    Set(JobSetting::页眉字号, c.size);
    ASSERT_TRUE(Run(ApplyHeaderFooter));
    EXPECT_EQ(HeaderParas(), std::vector<std::u16string>{c.header + u"\r"});
    EXPECT_EQ(Header().Range().ParagraphFormat().Alignment(), wdAlignParagraphCenter);
  }
  // A value the capacity needs that is no number ends the operation before any typing.
  Set(JobSetting::左边距, "左");
  EXPECT_FALSE(Run(ApplyHeaderFooter));
  EXPECT_EQ(HeaderParas(), std::vector<std::u16string>{u"\r"});
}

TEST(HeaderLineCapacity, TextWidthDividedByTheCharacterWidth) {
  struct Case {
    const char *paper, *orientation, *left, *right, *size;
    int16_t capacity;
  } cases[] = {
      {"0", "0", "2.5", "2.5", "10", 45},          // 16 cm / 3.53 mm
      {"0", "1", "2.5", "2.5", "12", 58},          // A4 landscape: 24.7 cm / 4.24 mm
      {"1", "0", "2", "2", "10.5", 37},            // B5 portrait: 13.6 cm / 3.71 mm
      {"1", "1", "2.5", "2.5", "9", 63},           // B5 landscape is 25.01 cm wide
      {"2", "0", "2.5", "2.5", "10", 0},           // A3: no width known
      {"0", "2", "2.5", "2.5", "10", 0},           // an orientation other than 0 and 1
      {"0", "0", "2.4375", "2.4375", "7.075", 64}, // 64.5: half to even, down
      {"0", "0", "2.3125", "2.3125", "7.075", 66}, // 65.5: half to even, up
      {"0", "0", "2.5", "2.5", "0.001", 0},        // no character width to divide by
  };
  for (const Case &c : cases)
    EXPECT_EQ(HeaderLineCapacity(c.paper, c.orientation, c.left, c.right, c.size), c.capacity)
        << c.paper << " " << c.orientation << " " << c.left << " " << c.right << " " << c.size;
  EXPECT_THROW(HeaderLineCapacity("A4", "0", "2.5", "2.5", "10"), quillmark::AutomationError);
  EXPECT_THROW(HeaderLineCapacity("0", "0", "2.5", "2.5", "小五"), quillmark::AutomationError);
  EXPECT_THROW(HeaderLineCapacity("0", "0", "-100000", "0", "1"),
               quillmark::AutomationError); // beyond 16 bits
}

TEST(CombinedHeaderText, TitleAddedAsRoomAllows) {
  struct Case {
    std::u16string header, title;
    int32_t capacity;
    std::u16string expected;
  } cases[] = {
      {u"某某公司", u"通知", 10, u"某某公司　通知"},
      {u"ab", u"cd", 5, u"ab　cd"}, // exactly full
      {u"某某公司", u"关于开展安全检查工作的通知", 12, u"某某公司　关于开展安……"},
      {u"某某公司", u"关于开展", 7, u"某某公司"}, // no room for a character and the ellipsis
      {u"某某市人民政府办公室文件", u"通知", 5,
       u"某某市人民政府办公室文件"}, // too long: whole and alone
      {u"", u"通知", 10, u"通知"},
      {u"某某", u"", 10, u"某某"},
      {u"某某", u"通知", 0, u"某某"},                               // paper of unknown width
      {u"", u"\U00020000\U00020000\U00020000", 5, u"\U00020000……"}, // a pair is never split
  };
  for (const Case &c : cases)
    EXPECT_EQ(CombinedHeaderText(c.header, c.title, c.capacity), c.expected)
        << quillmark::Utf16ToUtf8(c.header) << " + " << quillmark::Utf16ToUtf8(c.title) << " in "
        << c.capacity;
}

TEST(TitleLine, ShownTextOfTheFirstParagraph) {
  EXPECT_EQ(TitleLine(u"　　关于开展检查的通知 \r"), u"关于开展检查的通知");
  EXPECT_EQ(TitleLine(u"\x13 TITLE \x14通知\x15\r"), u"通知");
  EXPECT_EQ(TitleLine(u"第\x13 IF \x13 PAGE \x14"
                      u"1\x15 = 1 \x14一\x15号\x01文件\r"),
            u"第一号文件");
  EXPECT_EQ(TitleLine(u"\r"), u"");
}

} // namespace
