// Two columns: the whole text, or everything below a full-width title behind a
// continuous section break.
#include <functional>

#include "worker/formatting/operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::ApplyColumns;

class ColumnsTest : public OperationTest {
protected:
  void SetUp() override {
    SetParagraphs(
        {u"关于做好年度工作的通知", u"各单位：", u"现将有关事项通知如下。", u"特此通知。"});
    Set(JobSetting::分栏, "1");
  }
  int32_t Columns(int32_t section) {
    return doc.Sections().Item(section).PageSetup().TextColumns().Count();
  }
  int32_t SectionStart(int32_t section) {
    return doc.Sections().Item(section).PageSetup().SectionStart();
  }
  Window window() { return app.ActiveWindow(); }
};

TEST_F(ColumnsTest, OffLeavesDocumentAndWindowAlone) {
  Set(JobSetting::分栏, "0");
  window().View().Type(wdNormalView);
  window().View().SplitSpecial(1);
  app.Selection().SetRange(3, 5);
  const std::u16string before = Text();
  ASSERT_TRUE(Run(ApplyColumns));
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(doc.Sections().Count(), 1);
  EXPECT_EQ(Columns(1), 1);
  EXPECT_EQ(window().View().Type(), wdNormalView);
  EXPECT_EQ(window().Panes().Count(), 2);
  EXPECT_EQ(app.Selection().Start(), 3);
  EXPECT_EQ(app.Selection().End(), 5);
}

TEST_F(ColumnsTest, WithoutTitleEverySectionGetsTwoEvenColumnsWithoutALine) {
  Set(JobSetting::一段标题, "0");
  // A document that already has two sections, one with a line between columns.
  doc.Range(12, 12).InsertBreak(wdSectionBreakNextPage);
  doc.Sections().Item(2).PageSetup().TextColumns().SetCount(3);
  doc.Sections().Item(2).PageSetup().TextColumns().LineBetween(wdTrue);
  doc.Sections().Item(2).PageSetup().TextColumns().EvenlySpaced(wdFalse);
  const std::u16string before = Text();
  ASSERT_TRUE(Run(ApplyColumns));
  EXPECT_EQ(Text(), before) << "no break is added";
  ASSERT_EQ(doc.Sections().Count(), 2);
  for (int32_t i = 1; i <= 2; ++i) {
    TextColumns c = doc.Sections().Item(i).PageSetup().TextColumns();
    EXPECT_EQ(c.Count(), 2) << i;
    EXPECT_EQ(c.EvenlySpaced(), wdTrue) << i;
    EXPECT_EQ(c.LineBetween(), wdFalse) << i;
  }
  EXPECT_EQ(app.Selection().Start(), 0);
  EXPECT_EQ(app.Selection().End(), doc.Content().End());
}

// The break goes in front of the second paragraph wherever the selection stands
// when the operation starts (the title operation leaves the title selected; other
// paths leave an insertion point, a selection further down, or the header view).
TEST_F(ColumnsTest, TitleKeepsTheFullWidthWhereverTheSelectionStands) {
  const int32_t second = 12; // after "关于做好年度工作的通知\r"
  const std::u16string before = Text();
  const struct {
    const char *name;
    std::function<void(Application &)> place;
  } cases[] = {
      {"insertion point at the start", [](Application &a) { a.Selection().SetRange(0, 0); }},
      {"title selected", [](Application &a) { a.Selection().SetRange(0, 12); }},
      {"inside the third paragraph", [](Application &a) { a.Selection().SetRange(20, 22); }},
      {"whole story", [](Application &a) { a.Selection().WholeStory(); }},
      {"at the end", [](Application &a) { a.Selection().EndKey(wdStory); }},
      {"in the header view",
       [](Application &a) {
         a.Selection().SetRange(20, 20);
         a.ActiveWindow().View().SeekView(wdSeekCurrentPageHeader);
         a.Selection().TypeText(u"页眉");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    doc = app.Documents().Add();
    SetUp();
    Set(JobSetting::一段标题, "1");
    c.place(app);
    ASSERT_TRUE(Run(ApplyColumns));
    ASSERT_EQ(doc.Sections().Count(), 2);
    EXPECT_EQ(doc.Sections().Item(1).Range().Text(), u"关于做好年度工作的通知\r\f");
    EXPECT_EQ(doc.Sections().Item(2).Range().Text(), before.substr(second));
    EXPECT_EQ(Columns(1), 1);
    EXPECT_EQ(Columns(2), 2);
    EXPECT_EQ(SectionStart(2), wdSectionContinuous) << "the text goes on on the same page";
    EXPECT_EQ(doc.Sections().Item(2).PageSetup().TextColumns().LineBetween(), wdFalse);
    // The selection is left on the text that got the columns, in the main text.
    EXPECT_EQ(app.Selection().StoryType(), wdMainTextStory);
    EXPECT_EQ(app.Selection().Start(), second + 1);
    EXPECT_EQ(app.Selection().End(), doc.Content().End());
  }
}

TEST_F(ColumnsTest, SplitNormalViewBecomesOnePrintLayoutPane) {
  window().View().Type(wdNormalView);
  window().View().SplitSpecial(1);
  ASSERT_EQ(window().Panes().Count(), 2);
  ASSERT_TRUE(Run(ApplyColumns));
  EXPECT_EQ(window().Panes().Count(), 1);
  EXPECT_EQ(window().View().SplitSpecial(), wdPaneNone);
  EXPECT_EQ(window().ActivePane().View().Type(), wdPrintView);
  EXPECT_EQ(Columns(1), 2);
}

TEST_F(ColumnsTest, ALoneTitleStaysAsItIs) {
  SetParagraphs({u"关于做好年度工作的通知"});
  Set(JobSetting::一段标题, "1");
  ASSERT_TRUE(Run(ApplyColumns));
  EXPECT_EQ(Text(), u"关于做好年度工作的通知\r");
  EXPECT_EQ(doc.Sections().Count(), 1);
  EXPECT_EQ(Columns(1), 1);
  EXPECT_EQ(window().View().Type(), wdPrintView);
}

TEST_F(ColumnsTest, ColumnsThatDoNotFitEndTheOperationAfterTheBreak) {
  // Margins that leave less than two columns' room: the engine refuses the count.
  Set(JobSetting::一段标题, "1");
  PageSetup ps = doc.PageSetup();
  ps.LeftMargin(app.CentimetersToPoints(9.5f));
  ps.RightMargin(app.CentimetersToPoints(9.5f));
  EXPECT_FALSE(Run(ApplyColumns));
  EXPECT_EQ(doc.Sections().Count(), 2) << "the break stays";
  EXPECT_EQ(Columns(2), 1);
}

} // namespace
