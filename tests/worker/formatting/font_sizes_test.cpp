// Font-size stepping: text above 10.5 points gets 2 points more or less.
#include <vector>

#include "worker/formatting/operation_fixture.h"

namespace {

using namespace optest;
using quillmark::formatting::StepFontSizes;

class FontSizesTest : public OperationTest {
protected:
  // One paragraph per size, each of one size throughout.
  void SetSizes(const std::vector<float> &sizes) {
    std::vector<std::u16string> paras;
    for (size_t i = 0; i < sizes.size(); ++i)
      paras.push_back(u"第" + std::u16string(1, u'一' + i) + u"段正文");
    SetParagraphs(paras);
    for (size_t i = 0; i < sizes.size(); ++i)
      Para(static_cast<int32_t>(i + 1)).Range().Font().Size(sizes[i]);
  }
  std::vector<float> Sizes() {
    std::vector<float> out;
    for (int32_t i = 1; i <= doc.Paragraphs().Count(); ++i)
      out.push_back(Para(i).Range().Font().Size());
    return out;
  }
  float SizeAt(int32_t start, int32_t end) { return doc.Range(start, end).Font().Size(); }
};

TEST_F(FontSizesTest, LargeSizesStepTwoPointsBothWaysAndAgainOnTheirOwnOutput) {
  const struct {
    const char *direction;
    std::vector<float> first, second;
  } cases[] = {
      {"0", {14, 13, 10.5f, 9}, {16, 15, 10.5f, 9}},
      // Stepping down can take a size below the threshold, where it then stays.
      {"1", {10, 9, 10.5f, 9}, {10, 9, 10.5f, 9}},
      // Any value but "0" makes text smaller.
      {"2", {10, 9, 10.5f, 9}, {10, 9, 10.5f, 9}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.direction);
    SetSizes({12, 11, 10.5f, 9});
    Set(JobSetting::字号加减, c.direction);
    ASSERT_TRUE(Run(StepFontSizes));
    EXPECT_EQ(Sizes(), c.first);
    ASSERT_TRUE(Run(StepFontSizes));
    EXPECT_EQ(Sizes(), c.second);
  }
}

TEST_F(FontSizesTest, OnlySizesChange) {
  SetSizes({16, 9});
  Para(1).Range().Font().Name(u"黑体");
  Para(1).Range().Font().Bold(wdTrue);
  Para(1).Range().Font().Color(wdColorRed);
  Para(1).Range().ParagraphFormat().Alignment(wdAlignParagraphCenter);
  const std::u16string text = Text();
  Set(JobSetting::字号加减, "0");
  ASSERT_TRUE(Run(StepFontSizes));
  EXPECT_EQ(Sizes(), (std::vector<float>{18, 9}));
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(Para(1).Range().Font().NameFarEast(), u"黑体");
  EXPECT_EQ(Para(1).Range().Font().Bold(), wdTrue);
  EXPECT_EQ(Para(1).Range().Font().Color(), wdColorRed);
  EXPECT_EQ(Para(1).Range().ParagraphFormat().Alignment(), wdAlignParagraphCenter);
  EXPECT_EQ(messagePumps, 2) << "once per paragraph";
}

TEST_F(FontSizesTest, NothingAboveTheThresholdLeavesTheDocumentAsItWas) {
  SetSizes({10.5f, 9, 8, 10.5f});
  const size_t formats = doc.model()->charFormats.size();
  ASSERT_TRUE(Run(StepFontSizes));
  EXPECT_EQ(Sizes(), (std::vector<float>{10.5f, 9, 8, 10.5f}));
  EXPECT_EQ(doc.model()->charFormats.size(), formats) << "no format was written";
}

// A paragraph of several sizes has each of its stretches stepped by the same rule,
// and the paragraphs before it are still handled.
TEST_F(FontSizesTest, ParagraphsOfSeveralSizesAreSteppedStretchByStretch) {
  // "通知标题（附件）" 16 pt with the note in 9 pt; a 12 pt body whose mark alone is
  // 10.5 pt; a long 14 pt paragraph with one 22 pt character in the middle.
  std::u16string longText(300, u'文');
  SetParagraphs({u"前文", u"通知标题（附件）", u"正文内容", longText});
  Para(1).Range().Font().Size(12);
  Para(2).Range().Font().Size(16);
  doc.Range(7, 11).Font().Size(9); // "（附件）"
  Para(3).Range().Font().Size(12);
  int32_t mark = Para(3).Range().End() - 1;
  doc.Range(mark, mark + 1).Font().Size(10.5f);
  Range last = Para(4).Range();
  last.Font().Size(14);
  int32_t middle = last.Start() + 150;
  doc.Range(middle, middle + 1).Font().Size(22);
  ASSERT_EQ(Para(2).Range().Font().Size(), wdUndefined);

  Set(JobSetting::字号加减, "0");
  ASSERT_TRUE(Run(StepFontSizes));
  EXPECT_EQ(Para(1).Range().Font().Size(), 14) << "the paragraph before the mixed ones";
  EXPECT_EQ(SizeAt(3, 7), 18);   // 通知标题
  EXPECT_EQ(SizeAt(7, 11), 9);   // （附件）: small text stays
  EXPECT_EQ(SizeAt(11, 12), 18); // the mark
  EXPECT_EQ(SizeAt(Para(3).Range().Start(), mark), 14);
  EXPECT_EQ(SizeAt(mark, mark + 1), 10.5f);
  EXPECT_EQ(SizeAt(last.Start(), middle), 16);
  EXPECT_EQ(SizeAt(middle, middle + 1), 24);
  EXPECT_EQ(SizeAt(middle + 1, last.End()), 16);

  Set(JobSetting::字号加减, "1");
  ASSERT_TRUE(Run(StepFontSizes));
  EXPECT_EQ(SizeAt(3, 7), 16);
  EXPECT_EQ(SizeAt(7, 11), 9);
  EXPECT_EQ(SizeAt(middle, middle + 1), 22);
  EXPECT_EQ(SizeAt(middle + 1, last.End()), 14);
}

TEST_F(FontSizesTest, ASizeTheEngineRefusesEndsTheOperationThere) {
  // The last paragraph is handled first; 1638 points is the largest size.
  SetSizes({12, 1637, 12});
  Set(JobSetting::字号加减, "0");
  EXPECT_FALSE(Run(StepFontSizes));
  EXPECT_EQ(Sizes(), (std::vector<float>{12, 1637, 14}));
}

TEST_F(FontSizesTest, WithoutADocumentTheOperationEnds) {
  doc.Close();
  EXPECT_FALSE(Run(StepFontSizes));
}

} // namespace
