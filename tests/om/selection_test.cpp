#include "om_fixture.h"

using namespace omtest;
using wordproc::om::Selection;

namespace {

class SelectionTest : public DocTest {
protected:
  Selection sel() { return app.Selection(); }
};

TEST_F(SelectionTest, HomeKeyEndKeyAndMoveDownFollowWord) {
  SetText(u"title\rsecond\rthird");
  Selection s = sel();
  s.SetRange(8, 9);
  // Title selection: start of the story, then down one paragraph, extending.
  s.HomeKey(wdStory);
  EXPECT_EQ(s.Start(), 0);
  EXPECT_EQ(s.End(), 0);
  s.MoveDown(wdParagraph, 1, wdExtend);
  EXPECT_EQ(s.Text(), u"title\r");
  // Back to the start extending collapses onto the anchor; down without extending
  // moves the insertion point; EndKey extending takes the rest and the final mark.
  s.HomeKey(wdStory, wdExtend);
  EXPECT_EQ(s.End(), 0);
  s.MoveDown(wdParagraph);
  EXPECT_EQ(s.Start(), 6);
  EXPECT_EQ(s.End(), 6);
  s.EndKey(wdStory, wdExtend);
  EXPECT_EQ(s.Text(), u"second\rthird\r");
  s.EndKey(wdStory);
  EXPECT_EQ(s.Start(), Main().length() - 1); // an insertion point stays before the final mark
  EXPECT_THROW(s.HomeKey(wdCharacter), AutomationError);
}

TEST_F(SelectionTest, HomeKeyLineReachesBackToTheStartOfTheLastLine) {
  // A4 with Word's default margins leaves 415.3 points: 39 characters of 10.5 points.
  std::u16string line(39, u'字');
  SetText(line + line + u"末尾");
  Selection s = sel();
  s.EndKey(wdStory);
  EXPECT_EQ(s.Start(), 80);
  s.HomeKey(wdLine, wdExtend);
  EXPECT_EQ(s.Start(), 78);
  EXPECT_EQ(s.End(), 80);
  EXPECT_TRUE(s.StartIsActive());
  // Half-width characters take half the room: 78 of them fit on one line.
  SetText(std::u16string(78, u'x') + u" tail");
  s.EndKey(wdStory);
  s.HomeKey(wdLine, wdExtend);
  EXPECT_EQ(s.Text(), u"tail");
  // A bigger font takes more room: 19 characters of 21 points to a line.
  SetText(std::u16string(20, u'字'));
  doc.Content().Font().Size(21);
  s.EndKey(wdStory);
  s.HomeKey(wdLine);
  EXPECT_EQ(s.Start(), 19);
}

TEST_F(SelectionTest, DeleteTypeTextAndText) {
  SetText(u"　　title\rbody");
  Selection s = sel();
  s.HomeKey(wdStory);
  EXPECT_EQ(s.Delete(wdCharacter, 2), 2);
  EXPECT_EQ(Text(), u"title\rbody\r");
  s.WholeStory();
  s.Delete(wdCharacter, 1000);
  EXPECT_EQ(Text(), u"\r");
  s.TypeText(u"header text");
  EXPECT_EQ(Text(), u"header text\r");
  EXPECT_EQ(s.Start(), 11);
  EXPECT_EQ(s.End(), 11);
  s.TypeText(u"\r\nnext");
  EXPECT_EQ(Paras(), (std::vector<std::u16string>{u"header text\r", u"next\r"}));
  s.SetRange(0, 6);
  s.Text(u"HEADER");
  EXPECT_EQ(s.Text(), u"HEADER");
}

TEST_F(SelectionTest, FormatsOfTheSelection) {
  SetText(u"title\rbody one\rbody two");
  Selection s = sel();
  s.WholeStory();
  s.Font().Name(u"宋体");
  s.Font().Size(16);
  s.HomeKey(wdStory);
  s.MoveDown(wdParagraph, 1, wdExtend);
  s.Font().Name(u"黑体");
  s.Font().Size(22);
  s.Font().Bold(1);
  s.Paragraphs().LineUnitBefore(0.5f);
  s.Paragraphs().LineUnitAfter(0.5f);
  s.ParagraphFormat().Alignment(wdAlignParagraphCenter);
  EXPECT_EQ(doc.Paragraphs().Item(1).Range().Font().Name(), u"黑体");
  EXPECT_EQ(doc.Paragraphs().Item(1).LineUnitBefore(), 0.5f);
  EXPECT_EQ(doc.Paragraphs().Item(1).SpaceBefore(), 6.0f);
  EXPECT_EQ(doc.Paragraphs().Item(2).Range().Font().Size(), 16.0f);
  EXPECT_EQ(doc.Paragraphs().Item(2).Alignment(), wdAlignParagraphLeft);
  s.WholeStory();
  EXPECT_EQ(s.Font().Size(), static_cast<float>(wdUndefined));
  EXPECT_EQ(s.Font().Name(), u"");
  EXPECT_EQ(s.Font().Bold(), wdUndefined);
}

TEST_F(SelectionTest, ClearFormattingKeepsTablesAndPictures) {
  SetText(u"cell\rafter");
  auto &m = *doc.model();
  m.pictures.push_back({"bytes", "png", 200, 100});
  // Paragraph 1 becomes a one-cell table with a picture in it.
  m.main().updateParaFormats(0, 0, [](wordproc::ParaFormat &pf) {
    pf.tableDepth = 1;
    pf.rowEnd = true;
    pf.alignment = wordproc::kAlignCenter;
  });
  doc.Range(0, 0).InsertBefore(std::u16string(1, wordproc::kPictureChar));
  m.main().updateCharFormats(0, 1, [](wordproc::CharFormat &cf) {
    cf.picture = 0;
    cf.bold = true;
  });
  ASSERT_EQ(doc.Tables().Count(), 1);
  ASSERT_EQ(doc.InlineShapes().Count(), 1);
  Selection s = sel();
  s.WholeStory();
  s.ClearFormatting();
  EXPECT_EQ(doc.Tables().Count(), 1);
  EXPECT_EQ(doc.InlineShapes().Count(), 1);
  EXPECT_EQ(doc.InlineShapes().Item(1).Width(), 10.0f);
  EXPECT_EQ(doc.Paragraphs().Item(1).Alignment(), wdAlignParagraphLeft);
  EXPECT_EQ(doc.Content().Font().Bold(), wdFalse);
}

TEST_F(SelectionTest, TablesOfARangeCountTheTablesItTouches) {
  SetText(u"a\rb\rc\rd");
  doc.model()->main().updateParaFormats(1, 2, [](wordproc::ParaFormat &pf) { pf.tableDepth = 1; });
  EXPECT_EQ(doc.Tables().Count(), 1);
  EXPECT_EQ(doc.Paragraphs().Item(1).Range().Tables().Count(), 0);
  EXPECT_EQ(doc.Paragraphs().Item(3).Range().Tables().Count(), 1);
  EXPECT_EQ(doc.Tables().Item(1).Range().Text(), u"b\rc\r");
  EXPECT_THROW(doc.Tables().Item(2), AutomationError);
}

// A table with a table nested in its first cell, text, then a second table: a range
// counts the outer tables it touches, and Item gives each whole.
TEST_F(SelectionTest, TablesOfARangeCountOuterTablesNestedOnesIncluded) {
  SetText(u"a\rb\rc\rd\re\rf\rg\rh\ri");
  const uint8_t depths[] = {0, 1, 2, 2, 1, 0, 1, 1, 0};
  for (int32_t i = 0; i < 9; ++i)
    Main().updateParaFormats(i, i, [&](wordproc::ParaFormat &pf) { pf.tableDepth = depths[i]; });
  struct Case {
    int32_t first, last; // paragraphs, 1-based
    std::vector<std::u16string> tables;
  };
  const std::u16string outer = u"b\rc\rd\re\r", second = u"g\rh\r";
  const Case cases[] = {
      {1, 9, {outer, second}}, {1, 1, {}}, {3, 3, {outer}},  {2, 4, {outer}},
      {5, 7, {outer, second}}, {6, 6, {}}, {8, 9, {second}}, {9, 9, {}},
  };
  for (const Case &c : cases) {
    Range r = doc.Range(doc.Paragraphs().Item(c.first).Range().Start(),
                        doc.Paragraphs().Item(c.last).Range().End());
    const int32_t count = static_cast<int32_t>(c.tables.size());
    ASSERT_EQ(r.Tables().Count(), count) << c.first << ".." << c.last;
    for (int32_t k = 1; k <= count; ++k)
      EXPECT_EQ(r.Tables().Item(k).Range().Text(), c.tables[k - 1]) << c.first << ".." << c.last;
    EXPECT_THROW(r.Tables().Item(count + 1), AutomationError);
    EXPECT_THROW(r.Tables().Item(0), AutomationError);
  }
}

TEST_F(SelectionTest, ExtendKeepsTheAnchor) {
  SetText(u"abcdef");
  Selection s = sel();
  s.SetRange(3, 3);
  s.MoveRight(wdCharacter, 2, wdExtend);
  s.MoveLeft(wdCharacter, 4, wdExtend);
  EXPECT_EQ(s.Start(), 1);
  EXPECT_EQ(s.End(), 3);
  EXPECT_TRUE(s.StartIsActive());
  s.MoveLeft(wdCharacter, 1);
  EXPECT_EQ(s.Start(), 1); // a selection first collapses to its start
  EXPECT_EQ(s.End(), 1);
}

TEST_F(SelectionTest, NoActiveDocumentThrows) {
  doc.Close();
  EXPECT_THROW(app.Selection(), AutomationError);
  EXPECT_THROW(app.ActiveDocument(), AutomationError);
  EXPECT_THROW(app.ActiveWindow(), AutomationError);
}

} // namespace
