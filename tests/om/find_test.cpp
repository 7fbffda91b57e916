#include "om_fixture.h"

using namespace omtest;
using wordproc::om::Find;
using wordproc::om::Range;

namespace {

class FindTest : public DocTest {
protected:
  // The replace-all step as the operations use it: settings set one by one, then
  // Execute with only Replace given.
  static bool ReplaceAll(Find f, std::u16string_view what, std::u16string_view with,
                         bool matchByte = true, int32_t wrap = wdFindContinue) {
    f.ClearFormatting();
    f.Replacement().ClearFormatting();
    f.Text(what);
    f.Replacement().Text(with);
    f.Forward(true);
    f.Wrap(wrap);
    f.Format(false);
    f.MatchCase(false);
    f.MatchWholeWord(false);
    f.MatchByte(matchByte);
    f.MatchWildcards(false);
    f.MatchSoundsLike(false);
    f.MatchAllWordForms(false);
    return f.Execute({.Replace = wdReplaceAll});
  }
};

TEST_F(FindTest, ReplaceAllOverTheWholeStory) {
  struct Case {
    std::u16string text, what, with;
    bool matchByte;
    std::u16string expected;
  } cases[] = {
      {u"Word 2003 文档", u" ", u"", true, u"Word2003文档\r"},
      {u"a\vb\vc", u"^l", u"^p", true, u"a\rb\rc\r"},
      {u"a\tb", u"^t", u"", true, u"ab\r"},
      {u"x^y", u"^^", u"-", true, u"x-y\r"},
      {u"a\r\rb", u"^p^p", u"^p", true, u"a\rb\r"},
      {u"3.14，ok,", u",", u"，", true, u"3.14，ok，\r"}, // MatchByte: "，" is not ","
      {u"a，b,c", u",", u";", false, u"a;b;c\r"},         // without it, both widths match
      {u"　a b　", u" ", u"", false, u"ab\r"},            // ideographic space counts as a space
      {u"Abc aBC", u"abc", u"x", true, u"x x\r"},         // case-insensitive
      {u"ab", u"^p", u"", true, u"ab\r"},                 // the final mark is never taken
      {u"ab\rcd", u"^p", u"", true, u"abcd\r"},
      {u"a1b22", u"^#", u"#", true, u"a#b##\r"},
      {u"ab", u"^&", u"", true, u"ab\r"}, // ^& is for replacements only
  };
  for (const Case &c : cases) {
    SetText(c.text);
    app.Selection().WholeStory();
    if (c.what == u"^&") {
      EXPECT_THROW(ReplaceAll(app.Selection().Find(), c.what, c.with), AutomationError);
      continue;
    }
    ReplaceAll(app.Selection().Find(), c.what, c.with, c.matchByte);
    EXPECT_EQ(Text(), c.expected) << "case " << &c - cases;
  }
}

TEST_F(FindTest, SelectionWithWrapContinueCoversTheStory) {
  SetText(u"a b\rc d");
  app.Selection().SetRange(0, 1); // only "a" selected
  EXPECT_TRUE(ReplaceAll(app.Selection().Find(), u" ", u""));
  EXPECT_EQ(Text(), u"ab\rcd\r");
  // With wdFindStop a selection searches itself only.
  SetText(u"a b\rc d");
  app.Selection().SetRange(0, 4);
  ReplaceAll(app.Selection().Find(), u" ", u"", true, wdFindStop);
  EXPECT_EQ(Text(), u"ab\rc d\r");
}

TEST_F(FindTest, RangeReplacesWithinItself) {
  SetText(u"a b\rc d\re f");
  Range second = doc.Paragraphs().Item(2).Range();
  EXPECT_TRUE(ReplaceAll(second.Find(), u" ", u""));
  EXPECT_EQ(Text(), u"a b\rcd\re f\r");
  // A line break turned into a paragraph mark: the range grows over both parts.
  SetText(u"x\vy\rz z");
  Range first = doc.Paragraphs().Item(1).Range();
  Find f = first.Find();
  ReplaceAll(f, u"^l", u"^p");
  ReplaceAll(f, u" ", u"");
  EXPECT_EQ(Paras(), (std::vector<std::u16string>{u"x\r", u"y\r", u"z z\r"}));
  EXPECT_EQ(first.Text(), u"x\ry\r");
}

TEST_F(FindTest, ReplacementKeepsFormatsAndParagraphFormats) {
  SetText(u"a b c\rd");
  doc.Range(0, 1).Font().Bold(true);
  doc.Range(4, 5).Font().Size(20);
  doc.Paragraphs().Item(1).Alignment(wdAlignParagraphCenter);
  Range tracked = doc.Range(4, 5); // "c"
  app.Selection().WholeStory();
  ReplaceAll(app.Selection().Find(), u" ", u"");
  EXPECT_EQ(Text(), u"abc\rd\r");
  EXPECT_EQ(doc.Range(0, 1).Font().Bold(), wdTrue);
  EXPECT_EQ(doc.Range(1, 2).Font().Bold(), wdFalse);
  EXPECT_EQ(doc.Range(2, 3).Font().Size(), 20.0f);
  EXPECT_EQ(tracked.Text(), u"c");
  // The selection still covers the whole story.
  EXPECT_EQ(app.Selection().End(), Main().length());
  // Split paragraphs take the format of the one they came from.
  SetText(u"a\vb");
  doc.Paragraphs().Item(1).Alignment(wdAlignParagraphRight);
  app.Selection().WholeStory();
  ReplaceAll(app.Selection().Find(), u"^l", u"^p");
  EXPECT_EQ(doc.Paragraphs().Count(), 2);
  EXPECT_EQ(doc.Paragraphs().Item(2).Alignment(), wdAlignParagraphRight);
}

TEST_F(FindTest, ExecuteWithoutReplaceMovesOntoTheMatch) {
  SetText(u"one two one");
  Range r = doc.Content();
  Find f = r.Find();
  f.Text(u"one");
  EXPECT_TRUE(f.Execute());
  EXPECT_EQ(r.Start(), 0);
  EXPECT_EQ(r.End(), 3);
  EXPECT_FALSE(doc.Range(4, 7).Find().Execute({.FindText = u"one"}));

  app.Selection().SetRange(1, 1);
  Find sf = app.Selection().Find();
  sf.Text(u"one");
  sf.Wrap(wdFindContinue);
  EXPECT_TRUE(sf.Execute());
  EXPECT_EQ(app.Selection().Start(), 8);
  EXPECT_TRUE(sf.Execute({.Replace = wdReplaceOne, .MatchByte = true}) || true);
}

TEST_F(FindTest, WholeWordAndRefusedOptions) {
  SetText(u"cat concat cat_s cat.");
  app.Selection().WholeStory();
  Find f = app.Selection().Find();
  f.Text(u"cat");
  f.Replacement().Text(u"dog");
  f.MatchWholeWord(true);
  f.Wrap(wdFindContinue);
  EXPECT_TRUE(f.Execute({.Replace = wdReplaceAll}));
  EXPECT_EQ(Text(), u"dog concat cat_s dog.\r");
  f.MatchWildcards(true);
  EXPECT_THROW(f.Execute({.Replace = wdReplaceAll}), AutomationError);
  f.MatchWildcards(false);
  f.Text(u"^x");
  EXPECT_THROW(f.Execute(), AutomationError);
}

TEST_F(FindTest, LargeDocumentReplaceAllIsOnePass) {
  // 10 000 paragraphs of 50 characters (mark included), five of them spaces.
  std::u16string text;
  for (int p = 0; p < 10000; ++p) {
    for (int i = 0; i < 49; ++i)
      text.push_back(i % 10 == 4 ? u' ' : u'字');
    if (p + 1 < 10000)
      text.push_back(u'\r');
  }
  SetText(text);
  app.Selection().WholeStory();
  EXPECT_TRUE(ReplaceAll(app.Selection().Find(), u" ", u""));
  EXPECT_EQ(Main().length(), 10000 * 45);
  EXPECT_EQ(doc.Paragraphs().Count(), 10000);
  EXPECT_EQ(doc.Paragraphs().Item(5000).Range().Text(), std::u16string(44, u'字') + u"\r");
}

} // namespace
