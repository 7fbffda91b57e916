#include "om_fixture.h"

#include "wordproc/om/detail/state.h"

using namespace omtest;
using wordproc::ListDefinition;
using wordproc::NumberFormat;
using wordproc::om::detail::FormatListNumber;

namespace {

TEST(ListNumbers, FormatsAsWordShowsThem) {
  struct Case {
    int32_t n;
    NumberFormat f;
    std::u16string text;
  } cases[] = {
      {7, NumberFormat::Decimal, u"7"},
      {1, NumberFormat::ChineseCounting, u"一"},
      {10, NumberFormat::ChineseCounting, u"十"},
      {11, NumberFormat::ChineseCounting, u"十一"},
      {20, NumberFormat::ChineseCounting, u"二十"},
      {63, NumberFormat::ChineseCounting, u"六十三"},
      {101, NumberFormat::ChineseCountingThousand, u"一百零一"},
      {110, NumberFormat::ChineseCountingThousand, u"一百一十"},
      {1001, NumberFormat::ChineseCountingThousand, u"一千零一"},
      {10010, NumberFormat::ChineseCountingThousand, u"一万零一十"},
      {12, NumberFormat::ChineseLegalSimplified, u"壹拾贰"},
      {105, NumberFormat::IdeographDigital, u"一〇五"},
      {3, NumberFormat::IdeographTraditional, u"丙"},
      {2, NumberFormat::IdeographZodiac, u"丑"},
      {14, NumberFormat::UpperRoman, u"XIV"},
      {9, NumberFormat::LowerRoman, u"ix"},
      {28, NumberFormat::UpperLetter, u"BB"},
      {3, NumberFormat::LowerLetter, u"c"},
      {12, NumberFormat::DecimalFullWidth, u"１２"},
      {3, NumberFormat::DecimalEnclosedCircle, u"③"},
      {21, NumberFormat::DecimalEnclosedCircle, u"21"},
      {5, NumberFormat::DecimalZero, u"05"},
      {22, NumberFormat::Ordinal, u"22nd"},
      {12, NumberFormat::Ordinal, u"12th"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatListNumber(c.n, c.f), c.text) << c.n << " format " << int(c.f);
}

class ListsTest : public DocTest {
protected:
  // Numbers paragraph i (0-based) with list `list` (1-based) at `level`.
  void Number(int32_t i, uint32_t list, uint8_t level) {
    Main().updateParaFormats(i, i, [&](wordproc::ParaFormat &pf) {
      pf.list = list;
      pf.listLevel = level;
    });
  }
  uint32_t AddList(ListDefinition def) {
    doc.model()->lists.push_back(def);
    return static_cast<uint32_t>(doc.model()->lists.size());
  }
};

TEST_F(ListsTest, ConvertNumbersToTextWritesWhatTheListShows) {
  SetText(u"总则\r目的\r范围\r职责\r附则\r正文");
  ListDefinition def;
  def.levels[0].format = NumberFormat::ChineseCounting;
  def.levels[0].text = u"第%1章";
  def.levels[0].suffix = u' ';
  def.levels[0].indent = 420;
  def.levels[1].format = NumberFormat::Decimal;
  def.levels[1].text = u"%1.%2";
  def.levels[1].suffix = wordproc::kTab;
  uint32_t list = AddList(def);
  Number(0, list, 0);
  Number(1, list, 1);
  Number(2, list, 1);
  Number(3, list, 0);
  Number(4, list, 1); // restarts after the level above
  doc.Content().ListFormat().ConvertNumbersToText();
  EXPECT_EQ(Paras(),
            (std::vector<std::u16string>{u"第一章 总则\r", u"一.1\t目的\r", u"一.2\t范围\r",
                                         u"第二章 职责\r", u"二.1\t附则\r", u"正文\r"}));
  EXPECT_EQ(Main().paraFormat(0).list, 0u);
  EXPECT_EQ(Main().paraFormat(0).leftIndent, 420); // the list's indent stays
}

TEST_F(ListsTest, StartsOverridesAndSharedCounting) {
  SetText(u"a\rb\rc\rd\re");
  ListDefinition base;
  base.levels[0].start = 3;
  base.abstractId = 7;
  uint32_t first = AddList(base);
  ListDefinition again = base; // the same abstract list: counts on
  uint32_t second = AddList(again);
  ListDefinition restarted = base;
  restarted.startOverride[0] = 1;
  uint32_t third = AddList(restarted);
  Number(0, first, 0);
  Number(1, first, 0);
  Number(2, second, 0);
  Number(3, third, 0);
  Number(4, third, 0);
  EXPECT_EQ(doc.Paragraphs().Item(3).Range().ListFormat().ListString(), u"5.");
  // Converting only part of the document still counts from its start.
  Range tail = doc.Range(doc.Paragraphs().Item(3).Range().Start(), Main().length());
  tail.ListFormat().ConvertNumbersToText();
  EXPECT_EQ(Paras(),
            (std::vector<std::u16string>{u"a\r", u"b\r", u"5.\tc\r", u"1.\td\r", u"2.\te\r"}));
  EXPECT_EQ(doc.Paragraphs().Item(1).Range().ListFormat().ListValue(), 3);
}

TEST_F(ListsTest, BulletsBecomeUnicode) {
  SetText(u"item");
  ListDefinition def;
  def.levels[0].format = NumberFormat::Bullet;
  def.levels[0].text = u"\uF0B7";
  Number(0, AddList(def), 0);
  doc.Content().ListFormat().ConvertNumbersToText();
  EXPECT_EQ(Text(), u"•\titem\r");
}

} // namespace
