// Clean-up, punctuation and lead-in spaces on small documents.
#include "operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::AddLeadInSpaces;
using quillmark::formatting::CleanUpText;
using quillmark::formatting::FixPunctuation;

constexpr char16_t kCell = u'\a';

class TextCleanupTest : public OperationTest {
protected:
  // A new document for each case, so no paragraph format carries over.
  void Start(const std::vector<std::u16string> &paras) {
    doc = app.Documents().Add();
    SetParagraphs(paras);
  }
  // As the run leaves it before the first operation.
  void SelectAll() { app.Selection().WholeStory(); }
};

TEST_F(TextCleanupTest, RemovesSpacesAndSplitsAtLineBreaks) {
  SetParagraphs({u"Word 2003 文档", u"\u3000\u3000正文\u3000内容 ", u"甲\v乙 丙"});
  SelectAll();
  ASSERT_TRUE(Run(CleanUpText));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"Word2003文档", u"正文内容", u"甲", u"乙丙"}));
}

// The has-tables flag alone picks the path: with it set, cells keep their text
// and every paragraph outside gets the same clean-up; without it the whole
// document is cleaned, cells included.
TEST_F(TextCleanupTest, TheTableFlagKeepsCellsAsTheyAre) {
  for (bool hasTables : {false, true}) {
    SCOPED_TRACE(hasTables);
    Start({u"表 前", u"单 元\u3000格", u"甲\v乙", u"表\u3000后\v末 尾"});
    MakeTableRow(2, 3);
    SelectAll();
    state.hasTables = hasTables;
    messagePumps = 0;
    ASSERT_TRUE(Run(CleanUpText));
    std::vector<std::u16string> cells =
        hasTables ? std::vector<std::u16string>{u"单 元\u3000格\a", u"甲\v乙\a"}
                  : std::vector<std::u16string>{u"单元格\a", u"甲", u"乙\a"};
    std::vector<std::u16string> expected{u"表前"};
    expected.insert(expected.end(), cells.begin(), cells.end());
    expected.insert(expected.end(), {std::u16string(1, kCell), u"表后", u"末尾"});
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(messagePumps, hasTables ? 5 : 0); // once per paragraph of the loop
  }
}

// A document without tables on the table path (the flag is never cleared) comes
// out as it would on the plain path.
TEST_F(TextCleanupTest, TablePathWithoutTables) {
  SetParagraphs({u"a b\vc\u3000d", u"", u" e "});
  state.hasTables = true;
  ASSERT_TRUE(Run(CleanUpText));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"ab", u"cd", u"", u"e"}));
}

TEST_F(TextCleanupTest, PunctuationPerSwitch) {
  struct Case {
    const char *punctuation, *fullStop, *parentheses;
    std::u16string in, out;
  };
  const std::u16string mixed = u"a,b:c?d!e;f\tg．3.14（注）(x)，";
  const Case cases[] = {
      {"1", "0", "0", mixed, u"a，b：c？d！e；fg。3.14（注）(x)，"},
      {"0", "1", "0", mixed, u"a,b:c?d!e;f\tg．3。14（注）(x)，"},
      {"0", "0", "1", mixed, u"a,b:c?d!e;f\tg．3.14(注)(x)，"},
      {"1", "1", "1", mixed, u"a，b：c？d！e；fg。3。14(注)(x)，"},
      {"0", "0", "0", mixed, mixed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.punctuation) + c.fullStop + c.parentheses);
    Set(JobSetting::标点, c.punctuation);
    Set(JobSetting::修正句号, c.fullStop);
    Set(JobSetting::小括号, c.parentheses);
    Start({c.in});
    SelectAll();
    ASSERT_TRUE(Run(FixPunctuation));
    EXPECT_EQ(Lines(), std::vector<std::u16string>{c.out});
  }
}

TEST_F(TextCleanupTest, PunctuationReachesTableCells) {
  Set(JobSetting::标点, "1");
  Set(JobSetting::修正句号, "1");
  Set(JobSetting::小括号, "1");
  SetParagraphs({u"前,", u"单元:格.", u"（后）"});
  MakeTableRow(2, 2);
  state.hasTables = true;
  SelectAll();
  ASSERT_TRUE(Run(FixPunctuation));
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"前，", u"单元：格。\a",
                                                  std::u16string(1, kCell), u"(后)"}));
  EXPECT_EQ(doc.Tables().Count(), 1);
}

TEST_F(TextCleanupTest, LeadInBeforeEveryParagraph) {
  for (const char *first : {"1", "0"}) {
    SCOPED_TRACE(first);
    Set(JobSetting::头空格, first);
    Start({u"标题", u"", u"正文"});
    SelectAll();
    messagePumps = 0;
    ASSERT_TRUE(Run(AddLeadInSpaces));
    const bool removed = first == std::string("0");
    std::u16string title = removed ? u"标题" : u"\u3000\u3000标题";
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{title, u"\u3000\u3000", u"\u3000\u3000正文"}));
    for (int32_t i = 1; i <= 3; ++i)
      EXPECT_EQ(Para(i).Alignment(), wdAlignParagraphJustify) << i;
    EXPECT_EQ(messagePumps, 3);
    // The removal leaves the selection collapsed at the start of the document.
    if (removed) {
      EXPECT_EQ(app.Selection().Start(), 0);
      EXPECT_EQ(app.Selection().End(), 0);
    }
  }
}

// The lead-in goes in front of the text: a bold word and a field inside the
// paragraph stay as they were.
TEST_F(TextCleanupTest, LeadInKeepsFormatsAndFields) {
  Set(JobSetting::头空格, "1");
  SetParagraphs({u"普通加粗普通页"});
  doc.Range(2, 4).Bold(wdTrue);
  doc.Fields().Add(doc.Range(7, 7), wdFieldPage);
  ASSERT_EQ(doc.Fields().Count(), 1);
  ASSERT_TRUE(Run(AddLeadInSpaces));
  EXPECT_EQ(doc.Range(0, 4).Bold(), 0);
  EXPECT_EQ(doc.Range(4, 6).Bold(), wdTrue);
  EXPECT_EQ(doc.Range(6, 9).Bold(), 0);
  EXPECT_EQ(doc.Fields().Count(), 1);
  EXPECT_EQ(doc.Fields().Item(1).Type(), wdFieldPage);
}

// Cells get no lead-in and keep their alignment; a first paragraph in a cell got
// no lead-in, so 头空格 "0" must leave its text whole.
TEST_F(TextCleanupTest, LeadInSkipsTableCells) {
  for (const char *first : {"1", "0"}) {
    SCOPED_TRACE(first);
    Set(JobSetting::头空格, first);
    Start({u"姓名", u"张三", u"说明"});
    MakeTableRow(1, 2);
    state.hasTables = true;
    SelectAll();
    ASSERT_TRUE(Run(AddLeadInSpaces));
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"姓名\a", u"张三\a", std::u16string(1, kCell),
                                                    u"\u3000\u3000说明"}));
    EXPECT_EQ(Para(1).Alignment(), wdAlignParagraphLeft);
    EXPECT_EQ(Para(4).Alignment(), wdAlignParagraphJustify);
  }
}

TEST_F(TextCleanupTest, WithoutADocumentEachOperationEnds) {
  doc.Close();
  for (Operation op : {CleanUpText, FixPunctuation, AddLeadInSpaces})
    EXPECT_FALSE(Run(op));
  state.hasTables = true;
  EXPECT_FALSE(Run(CleanUpText));
}

} // namespace
