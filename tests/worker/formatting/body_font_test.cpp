// The body font and the title paragraph.
#include "operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::ApplyBodyFontAndTitle;

class BodyFontTest : public OperationTest {
protected:
  void SetUp() override {
    Set(JobSetting::正文字体, "仿宋_GB2312");
    Set(JobSetting::正文字号, "16");
    Set(JobSetting::正文加粗, "0");
    Set(JobSetting::标题字体, "方正小标宋简体");
    Set(JobSetting::标题字号, "22");
    Set(JobSetting::标题加粗, "1");
    Set(JobSetting::标题对齐, "1");
  }
  // The font of paragraph i's text (its mark left out).
  Font TextFont(int32_t i) {
    // End() - 1 leaves out the paragraph mark, so only the text's own font is read. For example,
    // 通知 alone spans 0 to 3 with its mark, and 0 to 2 is read.
    Range r = Para(i).Range();
    return doc.Range(r.Start(), r.End() - 1).Font();
  }
  void ExpectFont(int32_t i, std::u16string_view name, float size, int32_t bold) {
    // ExpectFont is called in loops, so each failure is tagged with the paragraph index.
    SCOPED_TRACE(i);
    Font f = TextFont(i);
    EXPECT_EQ(f.Name(), name);
    EXPECT_EQ(f.Size(), size);
    EXPECT_EQ(f.Bold(), bold);
  }
};

// With 一段标题 at 0, paragraph 1 is treated as body text. It takes 正文加粗 and gets no title spacing or
// alignment.
TEST_F(BodyFontTest, WithoutTitleEveryParagraphIsBody) {
  SetParagraphs({u"\u3000\u3000关于开展检查的通知", u"\u3000\u3000正文。"});
  Set(JobSetting::一段标题, "0");
  Set(JobSetting::正文加粗, "1");
  ASSERT_TRUE(Run(ApplyBodyFontAndTitle));
  ExpectFont(1, u"仿宋_GB2312", 16, wdTrue);
  ExpectFont(2, u"仿宋_GB2312", 16, wdTrue);
  EXPECT_EQ(Para(1).LineUnitBefore(), 0.0f);
  EXPECT_EQ(Para(1).Alignment(), wdAlignParagraphLeft);
  // With no tables, the paragraph-by-paragraph path and its message pumps are not taken. Compare
  // the four pumps in the table test.
  EXPECT_EQ(messagePumps, 0);
}

TEST_F(BodyFontTest, FirstParagraphIsTheTitle) {
  struct Case {
    const char *alignValue;
    int32_t alignment;
  } cases[] = {{"0", wdAlignParagraphJustify},
               {"1", wdAlignParagraphCenter},
               {"2", wdAlignParagraphRight},
               {"7", wdAlignParagraphRight}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alignValue);
    SetParagraphs({u"\u3000\u3000关于开展检查的通知", u"\u3000\u3000正文。", u"\u3000\u3000结尾"});
    // The loop reuses one document, so fonts and paragraph formats are reset to keep one case from
    // carrying into the next.
    doc.Content().Font().Reset();
    doc.Content().ParagraphFormat().Reset();
    // Presetting justify lets the body checks below show that the operation leaves body alignment
    // as it found it.
    doc.Content().ParagraphFormat().Alignment(wdAlignParagraphJustify);
    Set(JobSetting::一段标题, "1");
    Set(JobSetting::正文加粗, "1"); // the title follows 标题加粗 alone
    Set(JobSetting::标题加粗, "0");
    Set(JobSetting::标题对齐, c.alignValue);
    ASSERT_TRUE(Run(ApplyBodyFontAndTitle));
    ExpectFont(1, u"方正小标宋简体", 22, wdFalse);
    EXPECT_EQ(Lines()[0], u"\u3000\u3000关于开展检查的通知"); // the lead-in stays
    // The title gets half a line before and after it, whatever the alignment.
    EXPECT_EQ(Para(1).LineUnitBefore(), 0.5f);
    EXPECT_EQ(Para(1).LineUnitAfter(), 0.5f);
    EXPECT_EQ(Para(1).Alignment(), c.alignment);
    for (int32_t i = 2; i <= 3; ++i) {
      ExpectFont(i, u"仿宋_GB2312", 16, wdTrue);
      EXPECT_EQ(Para(i).LineUnitBefore(), 0.0f);
      EXPECT_EQ(Para(i).Alignment(), wdAlignParagraphJustify);
    }
  }
}

TEST_F(BodyFontTest, OneParagraphBecomesTheTitle) {
  SetParagraphs({u"通知"});
  Set(JobSetting::一段标题, "1");
  ASSERT_TRUE(Run(ApplyBodyFontAndTitle));
  ExpectFont(1, u"方正小标宋简体", 22, wdTrue);
  EXPECT_EQ(Para(1).Alignment(), wdAlignParagraphCenter);
  EXPECT_EQ(Para(1).LineUnitBefore(), 0.5f);
}

TEST_F(BodyFontTest, TableTextKeepsItsFontAndATableTitleIsStillFormatted) {
  SetParagraphs({u"表头", u"单元格", u"\u3000\u3000正文"});
  MakeTableRow(1, 2); // 表头, 单元格, row end, 正文
  doc.Content().Font().Name(u"楷体");
  doc.Content().Font().Size(9);
  Set(JobSetting::一段标题, "1");
  state.hasTables = true;
  ASSERT_TRUE(Run(ApplyBodyFontAndTitle));
  ExpectFont(1, u"方正小标宋简体", 22, wdTrue); // the title step does not look for tables
  EXPECT_EQ(Para(1).Alignment(), wdAlignParagraphCenter);
  // The cell keeps its 楷体 9 point unbolded text, because the body font skips table text.
  ExpectFont(2, u"楷体", 9, wdFalse);
  // Paragraph 4 is 正文, since the row end counts as paragraph 3.
  ExpectFont(4, u"仿宋_GB2312", 16, wdFalse);
  // One pump for each of the four paragraphs, including the row end.
  EXPECT_EQ(messagePumps, 4);
}

TEST_F(BodyFontTest, ASizeThatDoesNotConvertEndsTheOperationAfterTheName) {
  SetParagraphs({u"标题", u"正文"});
  Set(JobSetting::一段标题, "1");
  // 三号 does not convert to a number, so the name is applied before the size fails and Run returns
  // false.
  Set(JobSetting::正文字号, "三号");
  EXPECT_FALSE(Run(ApplyBodyFontAndTitle));
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(TextFont(i).Name(), u"仿宋_GB2312");
    EXPECT_EQ(TextFont(i).Size(), 10.5f); // the document's default
  }
  EXPECT_EQ(Para(1).LineUnitBefore(), 0.0f); // no title

  // Paragraph by paragraph, the last one is the first and only one reached.
  SetParagraphs({u"标题", u"正文"});
  // 楷体 shows which paragraphs the operation reached before it stopped.
  doc.Content().Font().Name(u"楷体");
  // hasTables switches the operation to its paragraph-by-paragraph path.
  state.hasTables = true;
  EXPECT_FALSE(Run(ApplyBodyFontAndTitle));
  EXPECT_EQ(TextFont(2).Name(), u"仿宋_GB2312");
  EXPECT_EQ(TextFont(1).Name(), u"楷体");
}

} // namespace
