#include "om_fixture.h"

using namespace omtest;
using wordproc::om::Range;

namespace {

class RangeTest : public DocTest {};

TEST_F(RangeTest, ParagraphRangeIncludesItsMark) {
  SetText(u"一二\r\rabc");
  ASSERT_EQ(doc.Paragraphs().Count(), 3);
  EXPECT_EQ(doc.Paragraphs().Item(1).Range().Text(), u"一二\r");
  EXPECT_EQ(doc.Paragraphs().Item(2).Range().Text(), u"\r");
  Range last = doc.Paragraphs().Item(3).Range();
  EXPECT_EQ(last.Text(), u"abc\r");
  EXPECT_EQ(last.End(), Main().length());
}

// Range.Text put on one paragraph's range, by the rules callers rely on.
TEST_F(RangeTest, TextPutOnParagraphRange) {
  struct Case {
    int32_t paragraph;
    std::u16string text;
    std::vector<std::u16string> expected;
    std::u16string rangeAfter;
  } cases[] = {
      // Text ending in the mark keeps the paragraph count, also for the last paragraph.
      {1, u"　　ab\r", {u"　　ab\r", u"cd\r"}, u"　　ab\r"},
      {2, u"　　cd\r", {u"ab\r", u"　　cd\r"}, u"　　cd\r"},
      // "\r\n" closes the paragraph once; so does a lone "\n".
      {1, u"ab\t\t\r\n", {u"ab\t\t\r", u"cd\r"}, u"ab\t\t\r"},
      {2, u"cd\t\t\t\t\r\n", {u"ab\r", u"cd\t\t\t\t\r"}, u"cd\t\t\t\t\r"},
      {1, u"x\ny\r", {u"x\r", u"y\r", u"cd\r"}, u"x\ry\r"},
      // Without a mark the paragraph joins the next one; the final mark always stays.
      {1, u"ab", {u"abcd\r"}, u"ab"},
      {2, u"", {u"ab\r", u"\r"}, u"\r"},
      {2, u"xy", {u"ab\r", u"xy\r"}, u"xy\r"},
  };
  for (const Case &c : cases) {
    SetText(u"ab\rcd");
    Range r = doc.Paragraphs().Item(c.paragraph).Range();
    r.Text(c.text);
    EXPECT_EQ(Paras(), c.expected) << "case " << &c - cases;
    EXPECT_EQ(r.Text(), c.rangeAfter) << "case " << &c - cases;
  }
}

TEST_F(RangeTest, RewriteKeepsParagraphFormatAndSectionBreak) {
  SetText(u"ab\rcd");
  doc.Paragraphs().Item(1).Alignment(wdAlignParagraphRight);
  doc.Range(3, 3).InsertBreak(wdSectionBreakContinuous);
  ASSERT_EQ(doc.Sections().Count(), 2);
  doc.Paragraphs().Item(1).Range().Text(u"new first\r");
  EXPECT_EQ(doc.Paragraphs().Item(1).Alignment(), wdAlignParagraphRight);
  // The paragraph ending with the section break keeps the break when rewritten.
  doc.Paragraphs().Item(2).Range().Text(u"\r");
  EXPECT_EQ(doc.Sections().Count(), 2);
  EXPECT_EQ(doc.Paragraphs().Count(), 3);
}

TEST_F(RangeTest, RangesFollowEditsBeforeThem) {
  SetText(u"one\rtwo\rthree");
  Range two = doc.Paragraphs().Item(2).Range();
  Range three = doc.Paragraphs().Item(3).Range();
  doc.Paragraphs().Item(1).Range().Text(u"the first one\r");
  EXPECT_EQ(two.Text(), u"two\r");
  EXPECT_EQ(three.Text(), u"three\r");
  doc.Range(0, 0).InsertBefore(u"x\r");
  EXPECT_EQ(two.Text(), u"two\r");
  doc.Paragraphs().Item(1).Range().Delete();
  EXPECT_EQ(three.Text(), u"three\r");
  // The selection follows as well.
  three.Select();
  doc.Range(0, 0).InsertBefore(u"zz");
  EXPECT_EQ(app.Selection().Text(), u"three\r");
}

TEST_F(RangeTest, InsertBeforeAndAfterGrowTheRange) {
  SetText(u"ab\rcd");
  Range r = doc.Range(0, 2);
  r.InsertBefore(u"<");
  r.InsertAfter(u">");
  EXPECT_EQ(r.Text(), u"<ab>");
  Range all = doc.Content();
  all.InsertAfter(u"end");
  EXPECT_EQ(Paras(), (std::vector<std::u16string>{u"<ab>\r", u"cd\r", u"end\r"}));
  EXPECT_EQ(all.Text(), Text());
}

TEST_F(RangeTest, DeleteUnitsAndTheFinalMark) {
  struct Case {
    int32_t start, end, unit, count;
    int32_t deleted;
    std::u16string after;
  } cases[] = {
      {0, 3, wdCharacter, 1, 3, u"cd\r"},      // a range: count does not matter
      {0, 0, wdCharacter, 2, 2, u"\rcd\r"},    // an insertion point: count units forward
      {2, 2, wdCharacter, -2, 2, u"\rcd\r"},   // backward
      {3, 3, wdCharacter, 1000, 2, u"ab\r\r"}, // never the final mark
      {0, 6, wdCharacter, 1, 5, u"\r"},        // the whole text: the final mark stays
      {0, 0, wdWord, 1, 1, u"\rcd\r"},         // a word: counted as one
  };
  for (const Case &c : cases) {
    SetText(u"ab\rcd");
    Range r = doc.Range(c.start, c.end);
    EXPECT_EQ(r.Delete(c.unit, c.count), c.deleted) << "case " << &c - cases;
    EXPECT_EQ(Text(), c.after) << "case " << &c - cases;
    EXPECT_EQ(r.Start(), r.End());
  }
  SetText(u"ab");
  EXPECT_THROW(doc.Range(0, 0).Delete(wdParagraph, 1), AutomationError);
}

TEST_F(RangeTest, StartEndAndSetRange) {
  SetText(u"abcdef");
  Range r = doc.Range(1, 3);
  r.Start(5); // past the end: the end follows
  EXPECT_EQ(r.End(), 5);
  r.End(2); // before the start: the start follows
  EXPECT_EQ(r.Start(), 2);
  r.SetRange(4, 1);
  EXPECT_EQ(r.Text(), u"bcd");
  r.End(1000);
  EXPECT_EQ(r.End(), Main().length());
  EXPECT_THROW(r.Start(-1), AutomationError);
  EXPECT_THROW(doc.Range(-1, 2), AutomationError);
}

TEST_F(RangeTest, BreaksAndCollapse) {
  SetText(u"ab\rcd");
  Range r = doc.Range(1, 1);
  r.InsertBreak(wdPageBreak);
  EXPECT_EQ(Text(), u"a\fb\rcd\r");
  EXPECT_EQ(doc.Sections().Count(), 1); // a page break inside a paragraph is no section
  r = doc.Range(4, 4);
  r.InsertBreak(wdSectionBreakContinuous);
  EXPECT_EQ(doc.Sections().Count(), 2);
  EXPECT_EQ(doc.Sections().Item(2).PageSetup().SectionStart(), wdSectionContinuous);
  EXPECT_EQ(r.Start(), 5); // the range stays behind the break
  EXPECT_EQ(doc.Sections().Item(2).Range().Text(), u"cd\r");

  Range all = doc.Content();
  all.Collapse(wdCollapseEnd);
  EXPECT_EQ(all.Start(), Main().length() - 1); // not after the final mark
  EXPECT_THROW(doc.Range(0, 0).InsertBreak(99), AutomationError);
}

TEST_F(RangeTest, CharactersAndStoryFacts) {
  SetText(u"ab");
  EXPECT_EQ(doc.Content().Characters().Count(), 3);
  EXPECT_EQ(doc.Content().Characters().Item(2).Text(), u"b");
  EXPECT_THROW(doc.Content().Characters().Item(4), AutomationError);
  EXPECT_EQ(doc.Content().StoryType(), wdMainTextStory);
}

TEST_F(RangeTest, HandlesOfAClosedDocumentThrow) {
  SetText(u"ab");
  Range r = doc.Content();
  auto font = r.Font();
  auto paragraphs = doc.Paragraphs();
  doc.Close();
  EXPECT_THROW(r.Text(), AutomationError);
  EXPECT_THROW(font.Size(), AutomationError);
  EXPECT_THROW(paragraphs.Count(), AutomationError);
  EXPECT_THROW(doc.Content(), AutomationError);
}

} // namespace
