#include "om_fixture.h"

using namespace omtest;

namespace {

class FormatTest : public DocTest {};

TEST_F(FormatTest, FontNameSizeAndBold) {
  SetText(u"正文 text");
  Font f = doc.Content().Font();
  f.Name(u"仿宋_GB2312");
  EXPECT_EQ(f.Name(), u"仿宋_GB2312");
  EXPECT_EQ(f.NameFarEast(), u"仿宋_GB2312"); // the body font reaches Chinese text too
  f.NameAscii(u"Arial");
  EXPECT_EQ(f.Name(), u"Arial");
  EXPECT_EQ(f.NameFarEast(), u"仿宋_GB2312");

  struct SizeCase {
    float set, read;
  } sizes[] = {{12, 12}, {10.5f, 10.5f}, {10.3f, 10.5f}, {10.2f, 10}, {1638, 1638}, {1, 1}};
  for (auto c : sizes) {
    f.Size(c.set);
    EXPECT_EQ(f.Size(), c.read) << c.set;
  }
  for (float bad : {0.0f, -2.0f, 1639.0f, 0.5f})
    EXPECT_THROW(f.Size(bad), AutomationError) << bad;
  EXPECT_EQ(f.Size(), 1.0f); // a refused size changes nothing

  f.Bold(1);
  EXPECT_EQ(f.Bold(), wdTrue);
  doc.Range(0, 1).Font().Bold(wdToggle);
  EXPECT_EQ(f.Bold(), wdUndefined);
  EXPECT_EQ(doc.Range(0, 1).Bold(), wdFalse);
  f.Color(wdColorRed);
  EXPECT_EQ(f.Color(), wdColorRed);
  EXPECT_EQ(doc.model()->charFormats[Main().charFormatAt(0)].color,
            0xFF0000); // the model keeps RGB
}

TEST_F(FormatTest, MixedSizesReadAsUndefinedAndSteppingThemFails) {
  SetText(u"大字小字");
  doc.Range(0, 2).Font().Size(16);
  Font f = doc.Paragraphs().Item(1).Range().Font();
  EXPECT_EQ(f.Size(), 9999999.0f);
  EXPECT_THROW(f.Size(f.Size() + 2), AutomationError);
}

TEST_F(FormatTest, InsertionPointInAnEmptyParagraphFormatsItsMark) {
  SetText(u"");
  Range ip = doc.Range(0, 0);
  ip.Font().Size(9);
  ip.Font().Name(u"楷体");
  EXPECT_EQ(doc.Content().Font().Size(), 9.0f);
  EXPECT_EQ(doc.Content().Font().Name(), u"楷体");
}

TEST_F(FormatTest, ParagraphSpacingInPointsAndLines) {
  SetText(u"a\rb");
  Paragraph p = doc.Paragraphs().Item(1);
  p.SpaceBefore(1);
  p.SpaceBeforeAuto(false);
  EXPECT_EQ(p.SpaceBefore(), 1.0f);
  p.LineUnitBefore(0.5f);
  EXPECT_EQ(p.LineUnitBefore(), 0.5f);
  EXPECT_EQ(p.SpaceBefore(), 6.0f); // 12 points a line
  p.SpaceBefore(3);
  EXPECT_EQ(p.LineUnitBefore(), 0.0f); // points replace lines
  EXPECT_THROW(p.SpaceBefore(-1), AutomationError);
  EXPECT_THROW(p.LineUnitAfter(-0.5f), AutomationError);
  // The second paragraph is untouched.
  EXPECT_EQ(doc.Paragraphs().Item(2).SpaceBefore(), 0.0f);
  EXPECT_EQ(doc.Content().ParagraphFormat().SpaceBefore(), static_cast<float>(wdUndefined));
}

TEST_F(FormatTest, LineSpacingRules) {
  SetText(u"a");
  ParagraphFormat pf = doc.Content().ParagraphFormat();
  struct Case {
    int32_t rule;
    float spacing;
  } cases[] = {{wdLineSpaceSingle, 12},
               {wdLineSpace1pt5, 18},
               {wdLineSpaceDouble, 24},
               {wdLineSpaceExactly, 12}};
  for (auto c : cases) {
    pf.LineSpacingRule(c.rule);
    EXPECT_EQ(pf.LineSpacing(), c.spacing) << c.rule;
  }
  pf.LineSpacing(28);
  EXPECT_EQ(pf.LineSpacingRule(), wdLineSpaceExactly);
  EXPECT_EQ(pf.LineSpacing(), 28.0f);
  pf.LineSpacingRule(wdLineSpaceDouble);
  EXPECT_EQ(pf.LineSpacing(), 24.0f);
  pf.LineSpacing(36); // outside exact spacing: a multiple of lines
  EXPECT_EQ(pf.LineSpacingRule(), wdLineSpaceMultiple);
  EXPECT_THROW(pf.LineSpacingRule(6), AutomationError);
}

TEST_F(FormatTest, TheParagraphFormatPropertiesRoundTrip) {
  SetText(u"a\rb");
  ParagraphFormat pf = doc.Content().ParagraphFormat();
  pf.LeftIndent(56.7f);
  pf.RightIndent(0);
  pf.FirstLineIndent(0);
  pf.CharacterUnitLeftIndent(0);
  EXPECT_NEAR(pf.LeftIndent(), 56.7f, 0.05f); // a zero character indent keeps the points
  pf.CharacterUnitFirstLineIndent(2);
  EXPECT_EQ(pf.FirstLineIndent(), 21.0f); // two characters of the default 10.5 points
  pf.OutlineLevel(wdOutlineLevelBodyText);
  pf.BaseLineAlignment(wdBaselineAlignAuto);
  for (int32_t v : {0, -1}) {
    pf.WidowControl(v);
    pf.KeepWithNext(v);
    pf.Hyphenation(v);
    pf.WordWrap(v);
    pf.AddSpaceBetweenFarEastAndDigit(v);
    int32_t expected = v ? wdTrue : wdFalse;
    EXPECT_EQ(pf.WidowControl(), expected);
    EXPECT_EQ(pf.KeepWithNext(), expected);
    EXPECT_EQ(pf.Hyphenation(), expected);
    EXPECT_EQ(pf.WordWrap(), expected);
    EXPECT_EQ(pf.AddSpaceBetweenFarEastAndDigit(), expected);
  }
  EXPECT_THROW(pf.Alignment(5), AutomationError);
  EXPECT_THROW(pf.OutlineLevel(0), AutomationError);
  EXPECT_THROW(pf.LeftIndent(2000), AutomationError);
}

TEST_F(FormatTest, HeaderRuleBorders) {
  SetText(u"header");
  Borders b = doc.Content().ParagraphFormat().Borders();
  b.Item(wdBorderLeft).LineStyle(wdLineStyleNone);
  b.Item(wdBorderBottom).LineStyle(wdLineStyleSingle);
  b.Item(wdBorderBottom).LineWidth(wdLineWidth075pt);
  b.Item(wdBorderBottom).Color(wdColorAutomatic);
  const auto &pf = Main().paraFormat(0);
  EXPECT_EQ(pf.borders[wordproc::kBorderBottom].lineStyle, 1);
  EXPECT_EQ(pf.borders[wordproc::kBorderBottom].widthEighths, 6);
  EXPECT_EQ(pf.borders[wordproc::kBorderBottom].color, wordproc::kAutoColor);
  EXPECT_EQ(pf.borders[wordproc::kBorderTop].lineStyle, 0);
  EXPECT_EQ(b.Item(wdBorderBottom).LineWidth(), wdLineWidth075pt);
  EXPECT_THROW(b.Item(-5), AutomationError);
  EXPECT_THROW(b.Item(wdBorderTop).LineWidth(7), AutomationError);
}

} // namespace
