// The body's paragraph format: indents, spacing, line spacing and the East Asian
// switches, over the whole text or paragraph by paragraph around tables.
#include "operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::ApplyParagraphFormat;

class ParagraphFormatTest : public OperationTest {
protected:
  // Every paragraph starts from a format that each setting changes, so a setting
  // that was not written shows.
  void Scramble() {
    ParagraphFormat f = doc.Content().ParagraphFormat();
    f.LeftIndent(10);
    f.RightIndent(10);
    f.FirstLineIndent(20);
    f.LineSpacingRule(wdLineSpaceExactly);
    f.LineSpacing(30);
    f.LineUnitBefore(3);
    f.LineUnitAfter(3);
    f.WidowControl(wdTrue);
    f.KeepWithNext(wdTrue);
    f.KeepTogether(wdTrue);
    f.PageBreakBefore(wdTrue);
    f.NoLineNumber(wdTrue);
    f.Hyphenation(wdFalse);
    f.OutlineLevel(1);
    f.CharacterUnitFirstLineIndent(2);
    f.AutoAdjustRightIndent(wdFalse);
    f.DisableLineHeightGrid(wdTrue);
    f.FarEastLineBreakControl(wdFalse);
    f.WordWrap(wdFalse);
    f.HangingPunctuation(wdFalse);
    f.HalfWidthPunctuationOnTopOfLine(wdTrue);
    f.AddSpaceBetweenFarEastAndAlpha(wdFalse);
    f.AddSpaceBetweenFarEastAndDigit(wdFalse);
    f.BaseLineAlignment(0);
    f.Alignment(wdAlignParagraphRight);
  }

  // Paragraph i carries the operation's format for 左缩进 "2", 右缩进 "0", 行距 "28",
  // 段前 "0.5" and 段后 "0.25"; its alignment is untouched.
  void ExpectFormatted(int32_t i) {
    SCOPED_TRACE(i);
    Paragraph p = Para(i);
    EXPECT_NEAR(p.LeftIndent(), 56.7f, 0.05f);
    EXPECT_EQ(p.RightIndent(), 0.0f);
    EXPECT_EQ(p.LineUnitBefore(), 0.5f);
    EXPECT_EQ(p.SpaceBefore(), 6.0f);
    EXPECT_EQ(p.LineUnitAfter(), 0.25f);
    EXPECT_EQ(p.SpaceAfter(), 3.0f);
    EXPECT_EQ(p.SpaceBeforeAuto(), wdFalse);
    EXPECT_EQ(p.SpaceAfterAuto(), wdFalse);
    EXPECT_EQ(p.LineSpacingRule(), wdLineSpaceExactly);
    EXPECT_EQ(p.LineSpacing(), 28.0f);
    EXPECT_EQ(p.WidowControl(), wdFalse);
    EXPECT_EQ(p.KeepWithNext(), wdFalse);
    EXPECT_EQ(p.KeepTogether(), wdFalse);
    EXPECT_EQ(p.PageBreakBefore(), wdFalse);
    EXPECT_EQ(p.NoLineNumber(), wdFalse);
    EXPECT_EQ(p.Hyphenation(), wdTrue);
    EXPECT_EQ(p.FirstLineIndent(), 0.0f);
    EXPECT_EQ(p.OutlineLevel(), wdOutlineLevelBodyText);
    EXPECT_EQ(p.CharacterUnitLeftIndent(), 0.0f);
    EXPECT_EQ(p.CharacterUnitRightIndent(), 0.0f);
    EXPECT_EQ(p.CharacterUnitFirstLineIndent(), 0.0f);
    EXPECT_EQ(p.AutoAdjustRightIndent(), wdTrue);
    EXPECT_EQ(p.DisableLineHeightGrid(), wdFalse);
    EXPECT_EQ(p.FarEastLineBreakControl(), wdTrue);
    EXPECT_EQ(p.WordWrap(), wdTrue);
    EXPECT_EQ(p.HangingPunctuation(), wdTrue);
    EXPECT_EQ(p.HalfWidthPunctuationOnTopOfLine(), wdFalse);
    EXPECT_EQ(p.AddSpaceBetweenFarEastAndAlpha(), wdTrue);
    EXPECT_EQ(p.AddSpaceBetweenFarEastAndDigit(), wdTrue);
    EXPECT_EQ(p.BaseLineAlignment(), wdBaselineAlignAuto);
    EXPECT_EQ(p.Alignment(), wdAlignParagraphRight);
  }

  void SetValues() {
    Set(JobSetting::左缩进, "2");
    Set(JobSetting::右缩进, "0");
    Set(JobSetting::行距, "28");
    Set(JobSetting::段前, "0.5");
    Set(JobSetting::段后, "0.25");
  }
};

TEST_F(ParagraphFormatTest, WholeTextGetsEverySettingAndStaysSelected) {
  SetParagraphs({u"\u3000\u3000通知", u"\u3000\u3000正文。", u"\u3000\u3000某某公司"});
  Scramble();
  SetValues();
  ASSERT_TRUE(Run(ApplyParagraphFormat));
  for (int32_t i = 1; i <= 3; ++i)
    ExpectFormatted(i);
  Selection sel = app.Selection();
  EXPECT_EQ(sel.Start(), 0);
  EXPECT_EQ(sel.End(), doc.Content().End());
  EXPECT_EQ(messagePumps, 0);
}

TEST_F(ParagraphFormatTest, LineSpacingRules) {
  struct Case {
    const char *value;
    int32_t rule;
    float points;
  } cases[] = {
      {"0", wdLineSpaceSingle, 12},   {"1", wdLineSpace1pt5, 18},   {"2", wdLineSpaceDouble, 24},
      {"28", wdLineSpaceExactly, 28}, {"3", wdLineSpaceExactly, 3}, // a number, not a choice
  };
  SetParagraphs({u"正文"});
  for (const Case &c : cases) {
    Set(JobSetting::行距, c.value);
    ASSERT_TRUE(Run(ApplyParagraphFormat)) << c.value;
    EXPECT_EQ(Para(1).LineSpacingRule(), c.rule) << c.value;
    EXPECT_EQ(Para(1).LineSpacing(), c.points) << c.value;
  }
}

TEST_F(ParagraphFormatTest, TableCellsKeepTheirFormat) {
  SetParagraphs({u"\u3000\u3000前文", u"甲", u"乙", u"\u3000\u3000后文"});
  MakeTableRow(2, 3); // 前文, 甲, 乙, row end, 后文
  Scramble();
  SetValues();
  state.hasTables = true;
  ASSERT_TRUE(Run(ApplyParagraphFormat));
  ExpectFormatted(1);
  ExpectFormatted(5);
  for (int32_t i = 2; i <= 4; ++i) {
    EXPECT_EQ(Para(i).LeftIndent(), 10.0f) << i;
    EXPECT_EQ(Para(i).LineSpacing(), 30.0f) << i;
    EXPECT_EQ(Para(i).WidowControl(), wdTrue) << i;
  }
  EXPECT_EQ(messagePumps, 5);
}

TEST_F(ParagraphFormatTest, AValueThatDoesNotConvertEndsTheOperationThere) {
  // Paragraph by paragraph from the last: the first target is paragraph 2, and
  // paragraph 1 is never reached.
  struct Case {
    JobSetting setting;
    const char *value;
    bool rightIndent;    // 右缩进 written
    bool spacedInPoints; // the 1 point before written, the lines not
    int32_t rule;
  } cases[] = {
      {JobSetting::右缩进, "", false, false, wdLineSpaceSingle},
      {JobSetting::行距, "两倍", true, true, wdLineSpaceExactly}, // the rule goes before the number
      {JobSetting::段前, "", true, true, wdLineSpaceExactly},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    SetParagraphs({u"一", u"二"});
    Scramble();
    doc.Content().ParagraphFormat().LineSpacingRule(wdLineSpaceSingle);
    SetValues();
    Set(c.setting, c.value);
    state.hasTables = true;
    EXPECT_FALSE(Run(ApplyParagraphFormat));
    Paragraph p = Para(2);
    EXPECT_NEAR(p.LeftIndent(), 56.7f, 0.05f);
    EXPECT_EQ(p.RightIndent(), c.rightIndent ? 0.0f : 10.0f);
    EXPECT_EQ(p.SpaceBefore(), c.spacedInPoints ? 1.0f : 36.0f);
    EXPECT_EQ(p.LineUnitBefore(), c.spacedInPoints ? 0.0f : 3.0f);
    EXPECT_EQ(p.LineSpacingRule(), c.rule);
    EXPECT_EQ(p.WidowControl(), wdTrue);
    EXPECT_EQ(Para(1).LeftIndent(), 10.0f);
  }
}

} // namespace
