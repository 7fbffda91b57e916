// The date-line test and the closing block with blank-paragraph removal.
#include <set>

#include "common/text.h"
#include "operation_fixture.h"
#include "worker/formatting/recognisers.h"

namespace {

using namespace optest;
using quillmark::formatting::AddLeadInSpaces;
using quillmark::formatting::CleanUpText;
using quillmark::formatting::FixPunctuation;
using quillmark::formatting::FormatClosing;
using quillmark::formatting::mdlLuoKuan::IsDateLine;

// A paragraph as the clean-up leaves it: the lead-in, then the text.
std::u16string L(std::u16string_view text) { return u"\u3000\u3000" + std::u16string(text); }
const std::u16string kBlank = L(u"");

TEST(IsDateLineTest, Cases) {
  struct Case {
    std::u16string text;
    int expected;
  };
  const Case cases[] = {
      {u"2008年5月1日\r", 1},
      {u"\u3000\u3000二〇〇八年五月一日\r", 1}, // the lead-in is trimmed
      {u"8年5月1日\r", 1},                      // 7 with the mark: the lower bound
      {u"五月一日上午\r", 1},                   // 7, 日 alone
      {u"2008年5月\r", 1},                      // 8
      {u"08年5月\r", 0},                        // 6
      {u"5月12日\r", 0},                        // 6, 日 alone
      {u"公元2008年05月份\r", 1},               // 12: the upper bound
      {u"公元2008年05月份止\r", 0},             // 13
      {u"2008年度工作总结\r", 0},               // 年 without 月
      {u"五月份工作总结报告\r", 0},             // 月 without 年
      {u"今日工作安排要点\r", 1},               // 日 alone
      {u"日常管理\r", 0},                       // too short
      {u"5月1日\r", 0},
      {u"\u3000\u30005月1日 \r", 0}, // trailing spaces before the mark stay
      {u"  2008年5月1日  ", 1},      // without a mark both ends are trimmed
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsDateLine(c.text), c.expected) << quillmark::Utf16ToUtf8(c.text);
}

class ClosingTest : public OperationTest {
protected:
  // A new document for each case, so no paragraph format carries over.
  void Start(const std::vector<std::u16string> &paras) {
    doc = app.Documents().Add();
    SetParagraphs(paras);
  }
  std::set<int32_t> RightAligned() {
    std::set<int32_t> out;
    for (int32_t i = 1; i <= doc.Paragraphs().Count(); ++i)
      if (Para(i).Alignment() == wdAlignParagraphRight)
        out.insert(i);
    return out;
  }
};

TEST_F(ClosingTest, Documents) {
  struct Case {
    const char *name;
    std::vector<std::u16string> in;
    const char *blankLines; // 空行
    std::vector<std::u16string> out;
    std::set<int32_t> right; // right-aligned paragraphs afterwards
  };
  const std::u16string date = L(u"2008年5月1日");
  const std::u16string company = L(u"某某公司");                // shorter than the date
  const std::u16string longer = L(u"某某市某某区某某有限公司"); // 12, longer
  const std::u16string same = L(u"某某市某某有限公司");         // 9, as long as the date
  const Case cases[] = {
      {"shorter signature",
       {L(u"通知"), kBlank, L(u"正文"), kBlank, kBlank, company, date},
       "1",
       {L(u"通知"), L(u"正文"), kBlank, kBlank, company + u"\t\t\t\t", date + u"\t\t"},
       {5, 6}},
      {"longer signature",
       {L(u"正文"), kBlank, kBlank, longer, date},
       "1",
       {L(u"正文"), kBlank, kBlank, longer + u"\t\t", date + u"\t\t\t\t"},
       {4, 5}},
      {"equal lengths",
       {L(u"正文"), kBlank, kBlank, same, date},
       "1",
       {L(u"正文"), kBlank, kBlank, same + u"\t\t\t\t", date + u"\t\t"},
       {4, 5}},
      {"blank lines kept, block aligned, count unchanged",
       {L(u"通知"), kBlank, L(u"正文"), kBlank, kBlank, company, date},
       "0",
       {L(u"通知"), kBlank, L(u"正文"), kBlank, kBlank, company + u"\t\t\t\t", date + u"\t\t"},
       {6, 7}},
      {"a date without a blank two above is passed over",
       {kBlank, kBlank, company, date, L(u"附件：说明"), L(u"2008年6月1日")},
       "1",
       {kBlank, kBlank, company + u"\t\t\t\t", date + u"\t\t", L(u"附件：说明"),
        L(u"2008年6月1日")},
       {3, 4}},
      {"one blank above the signature: the search stops, nothing aligned",
       {L(u"正文"), kBlank, company, date, kBlank, L(u"附")},
       "1",
       {L(u"正文"), company, date, L(u"附")},
       {}},
      // The look-ups above the first paragraph find no blank there.
      {"date in paragraph 1", {date, kBlank, L(u"正文")}, "1", {date, L(u"正文")}, {}},
      {"date in paragraph 2",
       {L(u"正文"), date, kBlank, L(u"附")},
       "1",
       {L(u"正文"), date, L(u"附")},
       {}},
      {"date in paragraph 3 below a blank first paragraph",
       {kBlank, company, date, kBlank, L(u"附")},
       "1",
       {company, date, L(u"附")},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Set(JobSetting::空行, c.blankLines);
    Start(c.in);
    ASSERT_TRUE(Run(FormatClosing));
    EXPECT_EQ(Lines(), c.out);
    EXPECT_EQ(RightAligned(), c.right);
  }
}

// The tabs go in before the mark: a bold word and a field at the end of the
// signature line stay as they were, and the tabs land after the field, not in it.
TEST_F(ClosingTest, PaddingKeepsFormatsAndFields) {
  Set(JobSetting::空行, "0");
  SetParagraphs({L(u"正文"), kBlank, kBlank, L(u"某某公司"), L(u"2008年5月1日")});
  // 　　正文¶ 　　¶ 　　¶ then the signature from 11: 　　某某公司 with its mark at 17.
  doc.Range(15, 17).Bold(wdTrue);
  doc.Fields().Add(doc.Range(17, 17), wdFieldPage);
  ASSERT_EQ(doc.Fields().Count(), 1);
  const std::u16string signature = Lines()[3];

  ASSERT_TRUE(Run(FormatClosing));
  // The field's code counts: the signature is the longer line and gets two tabs.
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{L(u"正文"), kBlank, kBlank, signature + u"\t\t",
                                                  L(u"2008年5月1日\t\t\t\t")}));
  EXPECT_EQ(RightAligned(), (std::set<int32_t>{4, 5}));
  EXPECT_EQ(doc.Range(11, 15).Bold(), 0);
  EXPECT_EQ(doc.Range(15, 17).Bold(), wdTrue);
  ASSERT_EQ(doc.Fields().Count(), 1);
  EXPECT_EQ(doc.Fields().Item(1).Type(), wdFieldPage);
  EXPECT_EQ(doc.Fields().Item(1).Result().Text(), u"1");
}

TEST_F(ClosingTest, OncePerParagraphInEachLoop) {
  Set(JobSetting::空行, "1");
  SetParagraphs({L(u"正文"), kBlank, kBlank, L(u"某某公司"), L(u"2008年5月1日"), kBlank});
  ASSERT_TRUE(Run(FormatClosing));
  // The search stops at paragraph 5; the removal visits all six.
  EXPECT_EQ(messagePumps, 2 + 6);
}

// A signature far longer than a 16-bit byte count holds just compares as longer.
TEST_F(ClosingTest, VeryLongSignature) {
  Set(JobSetting::空行, "0");
  std::u16string signature = L(std::u16string(20000, u'字'));
  SetParagraphs({L(u"正文"), kBlank, kBlank, signature, L(u"2008年5月1日")});
  ASSERT_TRUE(Run(FormatClosing));
  std::vector<std::u16string> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], signature + u"\t\t");
  EXPECT_EQ(lines[4], L(u"2008年5月1日\t\t\t\t"));
}

// Blank cells are emptied at most: the table keeps its cells.
TEST_F(ClosingTest, BlankCellsKeepTheTable) {
  Set(JobSetting::空行, "1");
  SetParagraphs({L(u"正文"), kBlank, u"", u"\u3000", u"乙", kBlank, L(u"完")});
  MakeTableRow(3, 5);
  state.hasTables = true;
  ASSERT_TRUE(Run(FormatClosing));
  EXPECT_EQ(Lines(),
            (std::vector<std::u16string>{L(u"正文"), u"\a", u"\a", u"乙\a", u"\a", L(u"完")}));
  EXPECT_EQ(doc.Tables().Count(), 1);
}

// The first four operations in a row: clean-up feeds the closing block its lead-ins.
TEST_F(ClosingTest, AfterTheCleanUp) {
  for (auto [name, value] : {std::pair{JobSetting::标点, "1"},
                             {JobSetting::修正句号, "0"},
                             {JobSetting::小括号, "0"},
                             {JobSetting::头空格, "0"},
                             {JobSetting::空行, "1"}})
    Set(name, value);
  SetParagraphs({u"关于 放假的通知", u"", u"各部门:\v  现将有关事项通知如下.", u" ", u"",
                 u"某某公司", u"二〇〇八年 五月一日"});
  app.Selection().WholeStory();
  for (Operation op : {CleanUpText, FixPunctuation, AddLeadInSpaces, FormatClosing})
    ASSERT_TRUE(Run(op));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{
                         u"关于放假的通知", L(u"各部门："), L(u"现将有关事项通知如下."), kBlank,
                         kBlank, L(u"某某公司\t\t\t\t"), L(u"二〇〇八年五月一日\t\t")}));
  EXPECT_EQ(RightAligned(), (std::set<int32_t>{6, 7}));
}

TEST_F(ClosingTest, WithoutADocumentTheOperationEnds) {
  doc.Close();
  EXPECT_FALSE(Run(FormatClosing));
}

} // namespace
