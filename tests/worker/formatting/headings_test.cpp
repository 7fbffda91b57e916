// Chapter and article headings (第一章, 第十二条) and numbered headings (一、 1. (一)),
// with their label recognisers.
#include "common/text.h"
#include "operation_fixture.h"
#include "worker/formatting/recognisers.h"

namespace {

using namespace optest;
using quillmark::Utf16ToUtf8;
using quillmark::formatting::FormatChapterHeadings;
using quillmark::formatting::FormatNumberedHeadings;
using quillmark::formatting::MatchChapterLabel;
using quillmark::formatting::mdlDianHao::MatchDianHao;
using quillmark::formatting::mdlDunHao::MatchDunHao;
using quillmark::formatting::mdlWuHao::MatchWuHao;

// A paragraph as the clean-up leaves it: the lead-in, then the text.
std::u16string L(std::u16string_view text) { return u"\u3000\u3000" + std::u16string(text); }

struct LabelCase {
  std::u16string text;
  int expected;
};

TEST(ChapterLabelTest, Cases) {
  struct Case {
    std::u16string text;
    int32_t length;
    bool chapter;
  } cases[] = {
      {L(u"第一章总则\r"), 3, true},
      {u"第三篇\r", 3, true},
      {u"\u3000第十章\u3000\r", 3, true},
      {u"第十一章\r", 4, true}, // at 十一, not at 十
      {u"第二十篇\r", 4, true},
      {u"第六十三章\r", 5, true}, // the last numeral
      {u"第六十四章\r", 0, false},
      {u"第一百章\r", 0, false},
      {u"第一十章\r", 0, false}, // no leading 一 before 十
      {u"第1章\r", 0, false},
      {L(u"第十二条本法自公布之日起施行。\r"), 4, false},
      {u"第二节\r", 3, false},
      {u"第五款\r", 3, false},
      {L(u"第一次会议纪要\r"), 0, false},
      {u"第十\r", 0, false},
      {u"第\r", 0, false},
      {u"", 0, false},
      {u" 第二章", 3, true}, // an ASCII space is trimmed too
  };
  ObjectState state;
  for (const Case &c : cases) {
    state.chapterFlag = !c.chapter; // every call sets or clears it
    EXPECT_EQ(MatchChapterLabel(state, c.text), c.length) << Utf16ToUtf8(c.text);
    EXPECT_EQ(state.chapterFlag, c.chapter) << Utf16ToUtf8(c.text);
  }
}

TEST(NumberedLabelTest, DunHao) {
  const LabelCase cases[] = {
      {L(u"一。总体要求\r"), 2},
      {L(u"二、工作任务。具体如下\r"), 2},
      {u"十、\r", 2},
      {u"十一、\r", 3}, // at 十一, not at 十
      {u"二十。\r", 3},
      {u"五十、\r", 3}, // the last numeral
      {L(u"五十一、\r"), 0},
      {u"一十、\r", 0},
      {L(u"一总体要求\r"), 0}, // no mark
      {u"一，总体要求\r", 0},  // another mark
      {u"一.总体要求\r", 0},
      {u"\u3000一、\u3000", 2},
      {u"一", 0},
      {u"", 0},
  };
  for (const LabelCase &c : cases)
    EXPECT_EQ(MatchDunHao(c.text), c.expected) << Utf16ToUtf8(c.text);
}

TEST(NumberedLabelTest, DianHao) {
  const LabelCase cases[] = {
      {L(u"3、加强管理\r"), 2},
      {L(u"3。加强管理\r"), 2},
      {L(u"3。14亿元\r"), 2},
      {u"1、\r", 2},
      {u"10、\r", 3}, // at 10, not at 1
      {u"20。\r", 3}, // the last number
      {L(u"21、加强管理\r"), 0},
      {u"0、\r", 0},
      {L(u"1总体要求\r"), 0},
      {u"1.已改过\r", 0},
      {u"\uFF13、全角数字\r", 0},
  };
  for (const LabelCase &c : cases)
    EXPECT_EQ(MatchDianHao(c.text), c.expected) << Utf16ToUtf8(c.text);
}

TEST(NumberedLabelTest, WuHao) {
  const LabelCase cases[] = {
      {L(u"(二)、措施\r"), 4},
      {u"(十)。\r", 4},
      {L(u"(十一)。\r"), 0}, // the Chinese labels stop at (十)
      {u"(1)、\r", 4},
      {u"(10)。\r", 5}, // at (10), never at (1)
      {u"(11)、\r", 0},
      {u"(a)、\r", 4},
      {u"(j)。\r", 4},
      {L(u"(k)。\r"), 0},
      {L(u"\uFF08二\uFF09、措施\r"), 0}, // full-width parentheses
      {u"(二)措施\r", 0},                // no mark
      {u"(A)、\r", 0},
  };
  for (const LabelCase &c : cases)
    EXPECT_EQ(MatchWuHao(c.text), c.expected) << Utf16ToUtf8(c.text);
}

class HeadingsTest : public OperationTest {
protected:
  void SetUp() override {
    Set(JobSetting::标题字体, "黑体");
    Set(JobSetting::标题加粗, "1");
    Set(JobSetting::正文字号, "16");
    Set(JobSetting::段前, "0.5");
    Set(JobSetting::段后, "0.3");
  }
  // Body text as the earlier operations leave it.
  void BodyFormat() {
    Font f = doc.Content().Font();
    f.Name(u"仿宋_GB2312");
    f.Size(16);
    f.Bold(wdFalse);
    doc.Content().ParagraphFormat().Alignment(wdAlignParagraphLeft);
  }
  // The font of characters [from, to) of paragraph i.
  Font CharsFont(int32_t i, int32_t from, int32_t to) {
    int32_t s = Para(i).Range().Start();
    return doc.Range(s + from, s + to).Font();
  }
};

TEST_F(HeadingsTest, ChapterHeadings) {
  const std::u16string longChapter =
      L(u"第二章本章规定了适用范围和基本原则等内容。"); // 24 with the mark
  const std::u16string shortChapter = L(u"第三章本章规定了适用范围和基本原则等内容"); // 23
  ASSERT_EQ(longChapter.size() + 1, 24u);
  ASSERT_EQ(shortChapter.size() + 1, 23u);
  SetParagraphs({u"第五章附则", L(u"第一章总则"), L(u"第十二条本法自公布之日起施行。"), longChapter,
                 shortChapter, L(u"第一次会议纪要"), u"第四条表格里"});
  MakeTableRow(7, 7); // the last paragraph is a cell, with its row end after it
  BodyFormat();
  ASSERT_TRUE(Run(FormatChapterHeadings));

  EXPECT_EQ(Lines(),
            (std::vector<std::u16string>{u"第五章\u3000附则", u"第一章\u3000总则",
                                         L(u"第十二条\u3000本法自公布之日起施行。"),
                                         u"第二章\u3000本章规定了适用范围和基本原则等内容。",
                                         u"第三章\u3000本章规定了适用范围和基本原则等内容",
                                         L(u"第一次会议纪要"), u"第四条\u3000表格里\a", u"\a"}));
  EXPECT_EQ(messagePumps, 8);

  // Short chapter headings: title font and weight, body size + 1, centred, spaced.
  for (int32_t i : {1, 2, 5}) {
    SCOPED_TRACE(i);
    Font f = Para(i).Range().Font();
    EXPECT_EQ(f.Name(), u"黑体");
    EXPECT_EQ(f.Bold(), wdTrue);
    EXPECT_EQ(f.Size(), 17.0f);
    EXPECT_EQ(Para(i).Alignment(), wdAlignParagraphCenter);
    EXPECT_FLOAT_EQ(Para(i).LineUnitBefore(), 0.7f);
    EXPECT_FLOAT_EQ(Para(i).LineUnitAfter(), 0.5f);
  }
  // A long one keeps the body font and alignment but is spaced all the same.
  EXPECT_EQ(Para(4).Range().Font().Name(), u"仿宋_GB2312");
  EXPECT_EQ(Para(4).Range().Font().Bold(), wdFalse);
  EXPECT_EQ(Para(4).Alignment(), wdAlignParagraphLeft);
  EXPECT_FLOAT_EQ(Para(4).LineUnitBefore(), 0.7f);

  // Articles: the lead-in, the label and the space after it are bold; nothing else changes.
  EXPECT_EQ(CharsFont(3, 0, 7).Bold(), wdTrue);
  EXPECT_EQ(CharsFont(3, 7, 8).Bold(), wdFalse);
  EXPECT_EQ(Para(3).Range().Font().Name(), u"仿宋_GB2312");
  EXPECT_EQ(Para(3).Range().Font().Size(), 16.0f);
  EXPECT_EQ(Para(3).Alignment(), wdAlignParagraphLeft);
  EXPECT_EQ(Para(3).LineUnitBefore(), 0.0f);
  EXPECT_EQ(CharsFont(7, 0, 4).Bold(), wdTrue);
  EXPECT_EQ(CharsFont(7, 4, 5).Bold(), wdFalse);

  EXPECT_EQ(Para(6).Range().Font().Bold(), wdFalse);
}

TEST_F(HeadingsTest, ChapterHeadingsStopAtAValueThatDoesNotConvert) {
  // From the last paragraph: the article is done, then the chapter heading gets
  // its font name and weight and stops at the size.
  SetParagraphs({L(u"第一章总则"), L(u"第二条内容")});
  BodyFormat();
  Set(JobSetting::正文字号, "三号");
  EXPECT_FALSE(Run(FormatChapterHeadings));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{L(u"第一章总则"), L(u"第二条\u3000内容")}));
  EXPECT_EQ(Para(1).Range().Font().Name(), u"黑体");
  EXPECT_EQ(Para(1).Range().Font().Bold(), wdTrue);
  EXPECT_EQ(Para(1).Range().Font().Size(), 16.0f);
  EXPECT_EQ(Para(1).Alignment(), wdAlignParagraphLeft);
}

TEST_F(HeadingsTest, NumberedHeadings) {
  SetParagraphs({
      L(u"一。总体要求"),           // 1
      L(u"二、工作任务。具体如下"), // 2
      L(u"3、加强管理"),            // 3
      L(u"3。14亿元"),              // 4
      L(u"21、加强管理"),           // 5
      L(u"(二)、措施"),             // 6
      L(u"\uFF08二\uFF09、措施"),   // 7
      L(u"(10)。办法"),             // 8
      L(u"五十一、"),               // 9
      u"一。总则",                  // 10: no lead-in
      L(u"一总体要求"),             // 11
      L(u"1总体要求"),              // 12
  });
  BodyFormat();
  ASSERT_TRUE(Run(FormatNumberedHeadings));
  EXPECT_EQ(Lines(),
            (std::vector<std::u16string>{
                L(u"一、总体要求"), L(u"二、工作任务。具体如下"), L(u"3.加强管理"), L(u"3.14亿元"),
                L(u"21、加强管理"), L(u"(二)措施"), L(u"\uFF08二\uFF09、措施"), L(u"(10)办法"),
                L(u"五十一、"), u"一、总则", L(u"一总体要求"), L(u"1总体要求")}));
  EXPECT_EQ(messagePumps, 3 * 12);

  for (int32_t i = 1; i <= 12; ++i) {
    bool repaired = i <= 4 || i == 6 || i == 8 || i == 10;
    EXPECT_EQ(Para(i).Alignment(), repaired ? wdAlignParagraphJustify : wdAlignParagraphLeft) << i;
  }
  // 一、: the title font over the heading part; the whole paragraph when it has no "。".
  for (int32_t i : {1, 10}) {
    EXPECT_EQ(Para(i).Range().Font().Name(), u"黑体") << i;
    EXPECT_EQ(Para(i).Range().Font().Bold(), wdTrue) << i;
    EXPECT_EQ(Para(i).Range().Font().Size(), 16.0f) << i;
  }
  EXPECT_EQ(CharsFont(2, 0, 9).Name(), u"黑体");
  EXPECT_EQ(CharsFont(2, 0, 9).Bold(), wdTrue);
  EXPECT_EQ(CharsFont(2, 9, 13).Name(), u"仿宋_GB2312");
  EXPECT_EQ(CharsFont(2, 9, 13).Bold(), wdFalse);
  // The other passes leave the font alone.
  for (int32_t i : {3, 6, 9})
    EXPECT_EQ(Para(i).Range().Font().Name(), u"仿宋_GB2312") << i;
}

TEST_F(HeadingsTest, RepairingTheMarkKeepsTheRestOfTheParagraph) {
  // A picture and an italic word in the body of a heading survive the repair.
  SetParagraphs({L(u"一。总体要求P"), L(u"1、加强管理")});
  BodyFormat();
  auto &m = *doc.model();
  m.pictures.push_back({"bytes", "png", 200, 100});
  int32_t pic = Para(1).Range().End() - 2;
  doc.Range(pic, pic + 1).Text(std::u16string(1, wordproc::kPictureChar));
  Main().updateCharFormats(pic, pic + 1, [](wordproc::CharFormat &cf) { cf.picture = 0; });
  CharsFont(2, 7, 9).Italic(wdTrue);
  ASSERT_EQ(doc.InlineShapes().Count(), 1);

  ASSERT_TRUE(Run(FormatNumberedHeadings));
  EXPECT_EQ(Lines()[1], L(u"1.加强管理"));
  EXPECT_EQ(doc.InlineShapes().Count(), 1);
  EXPECT_EQ(doc.InlineShapes().Item(1).Width(), 10.0f);
  EXPECT_EQ(CharsFont(2, 7, 9).Italic(), wdTrue);
  EXPECT_EQ(CharsFont(2, 0, 7).Italic(), wdFalse);
}

TEST_F(HeadingsTest, NumberedHeadingsStopAtAValueThatDoesNotConvert) {
  // The first pass ends at the weight of its first heading; the later passes never run.
  SetParagraphs({L(u"1、甲"), L(u"一。乙"), L(u"二。丙")});
  BodyFormat();
  Set(JobSetting::标题加粗, "加粗");
  EXPECT_FALSE(Run(FormatNumberedHeadings));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{L(u"1、甲"), L(u"一。乙"), L(u"二、丙")}));
  EXPECT_EQ(Para(3).Range().Font().Name(), u"黑体");
  EXPECT_EQ(Para(3).Alignment(), wdAlignParagraphJustify);
  EXPECT_EQ(Para(2).Alignment(), wdAlignParagraphLeft);
}

} // namespace
