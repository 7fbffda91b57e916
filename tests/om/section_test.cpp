#include "om_fixture.h"

#include <cmath>

using namespace omtest;

namespace {

class SectionTest : public DocTest {
protected:
  float Cm(float cm) { return app.CentimetersToPoints(cm); }
};

TEST_F(SectionTest, PageSetupOfTheSelection) {
  SetText(u"body");
  app.Selection().WholeStory();
  PageSetup ps = app.Selection().PageSetup();
  // Landscape A4: the orientation swaps the sides, then height and width are set.
  ps.Orientation(wdOrientLandscape);
  EXPECT_GT(ps.PageWidth(), ps.PageHeight());
  ps.TopMargin(Cm(2.5f));
  ps.GutterPos(wdGutterPosTop);
  ps.LayoutMode(wdLayoutModeDefault);
  ps.PageHeight(Cm(21));
  ps.PageWidth(Cm(29.7f));
  EXPECT_NEAR(ps.PageWidth(), 841.9f, 0.05f);
  EXPECT_NEAR(ps.TopMargin(), Cm(2.5f), 0.05f); // kept in twips, to a twentieth of a point
  const auto &f = doc.model()->sections[0].format;
  EXPECT_EQ(f.pageWidth, 16838);
  EXPECT_EQ(f.pageHeight, 11906);
  EXPECT_EQ(f.gutterPos, 1);
  // Word's limits: 0.1 in to 22 in, and a text area left over.
  EXPECT_THROW(ps.PageWidth(5), AutomationError);
  EXPECT_THROW(ps.PageHeight(1600), AutomationError);
  EXPECT_THROW(ps.LeftMargin(Cm(30)), AutomationError);
  EXPECT_THROW(ps.GutterPos(3), AutomationError);
  EXPECT_EQ(f.pageWidth, 16838);
}

TEST_F(SectionTest, SectionsThatDifferReadAsUndefined) {
  SetText(u"title\rbody");
  doc.Range(6, 6).InsertBreak(wdSectionBreakContinuous);
  ASSERT_EQ(doc.Sections().Count(), 2);
  doc.Sections().Item(2).PageSetup().TextColumns().SetCount(2);
  app.Selection().WholeStory();
  EXPECT_EQ(app.Selection().PageSetup().TextColumns().Count(), wdUndefined);
  app.Selection().PageSetup().LeftMargin(Cm(3));
  EXPECT_NEAR(doc.Sections().Item(1).PageSetup().LeftMargin(), Cm(3), 0.05f);
  EXPECT_NEAR(doc.Sections().Item(2).PageSetup().LeftMargin(), Cm(3), 0.05f);
}

TEST_F(SectionTest, ColumnsAfterATitleBreak) {
  SetText(u"title\rfirst\rsecond");
  auto sel = app.Selection();
  sel.HomeKey(wdStory, wdExtend);
  sel.MoveDown(wdParagraph);
  sel.EndKey(wdStory, wdExtend);
  int32_t s = sel.Start();
  doc.Range(s, s).InsertBreak(wdSectionBreakContinuous);
  sel.Start(sel.Start() + 1);
  TextColumns cols = sel.PageSetup().TextColumns();
  cols.SetCount(2);
  cols.EvenlySpaced(true);
  cols.LineBetween(false);
  ASSERT_EQ(doc.Sections().Count(), 2);
  EXPECT_EQ(doc.Sections().Item(1).PageSetup().TextColumns().Count(), 1);
  EXPECT_EQ(doc.Sections().Item(2).PageSetup().TextColumns().Count(), 2);
  EXPECT_EQ(doc.Sections().Item(1).Range().Text(), u"title\r\f");
  EXPECT_EQ(doc.Sections().Item(2).Range().Text(), u"first\rsecond\r");
}

TEST_F(SectionTest, HeaderAndFooterThroughTheSeekView) {
  SetText(u"body");
  Window w = app.ActiveWindow();
  w.View().Type(wdNormalView);
  w.View().SplitSpecial(1);
  // Entering: close the split, switch to print layout, seek the header.
  if (w.View().SplitSpecial() != wdPaneNone)
    w.Panes().Item(2).Close();
  EXPECT_EQ(w.Panes().Count(), 1);
  if (w.ActivePane().View().Type() == wdNormalView)
    w.ActivePane().View().Type(wdPrintView);
  w.ActivePane().View().SeekView(wdSeekCurrentPageHeader);
  auto sel = app.Selection();
  EXPECT_EQ(sel.StoryType(), wdPrimaryHeaderStory);
  EXPECT_TRUE(sel.HeaderFooter().IsHeader());
  sel.WholeStory();
  sel.Delete(wdCharacter, 1000);
  sel.TypeText(u"某某公司文件");
  sel.ParagraphFormat().Alignment(wdAlignParagraphCenter);
  sel.HomeKey(wdLine, wdExtend);
  sel.Font().Name(u"黑体");
  sel.Font().Size(9);

  w.ActivePane().View().SeekView(wdSeekCurrentPageFooter);
  sel.WholeStory();
  sel.Delete(wdCharacter, 1);
  sel.Fields().Add(sel.Range(), wdFieldPage);
  sel.ParagraphFormat().Alignment(wdAlignParagraphRight);
  sel.WholeStory();
  PageNumbers pn = sel.HeaderFooter().PageNumbers();
  pn.NumberStyle(wdPageNumberStyleNumberInDash);
  pn.RestartNumberingAtSection(false);
  pn.StartingNumber(0);
  EXPECT_FALSE(sel.HeaderFooter().IsHeader());
  w.ActivePane().View().SeekView(wdSeekMainDocument);

  const auto &section = doc.model()->sections[0];
  EXPECT_EQ(StoryParagraphs(*section.header), std::vector<std::u16string>{u"某某公司文件\r"});
  EXPECT_EQ(section.header->paraFormat(0).alignment, wordproc::kAlignCenter);
  EXPECT_EQ(StoryParagraphs(*section.footer), std::vector<std::u16string>{u"\x13 PAGE \x14"
                                                                          u"1\x15\r"});
  EXPECT_EQ(section.format.pageNumbers.numberStyle, 57);
  EXPECT_EQ(doc.Sections().Item(1).Footers(wdHeaderFooterPrimary).Range().Fields().Item(1).Type(),
            wdFieldPage);
  EXPECT_EQ(w.View().Type(), wdPrintView);
  EXPECT_EQ(sel.StoryType(), wdMainTextStory);
  EXPECT_THROW(sel.HeaderFooter(), AutomationError);
}

TEST_F(SectionTest, SeekViewReturnsToTheMainSelection) {
  SetText(u"one\rtwo");
  app.Selection().SetRange(4, 7);
  View v = app.ActiveWindow().ActivePane().View();
  v.SeekView(wdSeekCurrentPageHeader);
  EXPECT_EQ(app.Selection().Start(), 0);
  doc.Range(0, 0).InsertBefore(u"zz"); // the kept main selection follows edits
  v.SeekView(wdSeekMainDocument);
  EXPECT_EQ(app.Selection().Text(), u"two");
  EXPECT_EQ(v.SeekView(), wdSeekMainDocument);
  EXPECT_THROW(v.SeekView(wdSeekFootnotes), AutomationError);
  EXPECT_THROW(app.ActiveWindow().Panes().Item(2), AutomationError);
}

TEST_F(SectionTest, FieldsOfARange) {
  SetText(u"page ");
  Range at = doc.Range(5, 5);
  Field f = doc.Fields().Add(at, wdFieldPage);
  EXPECT_EQ(doc.Fields().Count(), 1);
  EXPECT_EQ(f.Code().Text(), u" PAGE ");
  EXPECT_EQ(f.Result().Text(), u"1");
  f.Delete();
  EXPECT_EQ(Text(), u"page \r");
  EXPECT_THROW(doc.Fields().Add(doc.Range(0, 0), 9999), AutomationError);
}

} // namespace
