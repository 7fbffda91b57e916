// Full runs of quillmark-cli format over the shared samples, with the switches an
// office would use, read back paragraph by paragraph. The expected texts were
// worked out by hand from the operations' rules: spaces removed, punctuation made
// full-width, two ideographic spaces before every paragraph but the title, the
// closing block right-aligned with its tabs, chapter and article labels, numbered
// headings repaired.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "wordproc/om/word.h"

namespace {

namespace fs = std::filesystem;
namespace om = wordproc::om;
using quillmark::testing::ProgramResult;
using quillmark::testing::RunProgram;
using quillmark::testing::TempDir;

const std::string kCli = std::string(QM_BINARY_DIR) + "/bin/quillmark-cli";
const std::string kSamples = "../shared/samples";

struct Para {
  std::u16string text; // without the paragraph mark
  int32_t alignment;
};

constexpr int32_t J = om::wdAlignParagraphJustify, C = om::wdAlignParagraphCenter,
                  R = om::wdAlignParagraphRight;

class FullRunSamplesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kSamples + "/notice.doc"))
      GTEST_SKIP() << kSamples << " is missing: the shared samples are not beside the project";
  }

  // Formats one sample with the office switches on and opens the output.
  om::Document Format(const std::string &sample) {
    ProgramResult r = RunProgram(kCli,
                                 {"format",
                                  "--settings",
                                  logs / "none.ini",
                                  "--set",
                                  "标点=1",
                                  "--set",
                                  "修正句号=1",
                                  "--set",
                                  "小括号=1",
                                  "--set",
                                  "空行=1",
                                  "--set",
                                  "头空格=0",
                                  "--set",
                                  "一段标题=1",
                                  "--set",
                                  "标题对齐=1",
                                  "--set",
                                  "标题字体=黑体",
                                  "--set",
                                  "标题字号=16",
                                  "--set",
                                  "正文字体=仿宋_GB2312",
                                  "--set",
                                  "正文字号=16",
                                  "--out",
                                  out.path(),
                                  kSamples + "/" + sample},
                                 logs.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    fs::path output = out / (fs::path(sample).stem().string() + ".doc");
    return app.Documents().Open(output.string());
  }

  static void ExpectParagraphs(om::Document &doc, const std::vector<Para> &expected) {
    om::Paragraphs paras = doc.Paragraphs();
    ASSERT_EQ(paras.Count(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 1; i <= paras.Count(); ++i) {
      om::Range r = paras.Item(i).Range();
      std::u16string text = r.Text();
      if (!text.empty() && text.back() == u'\r')
        text.pop_back();
      const Para &want = expected[i - 1];
      EXPECT_EQ(quillmark::Utf16ToUtf8(text), quillmark::Utf16ToUtf8(want.text))
          << "paragraph " << i;
      EXPECT_EQ(r.ParagraphFormat().Alignment(), want.alignment) << "paragraph " << i;
    }
  }

  TempDir out, logs;
  om::Application app;
};

TEST_F(FullRunSamplesTest, Notice) {
  om::Document doc = Format("notice.doc");
  ExpectParagraphs(
      doc,
      {
          {u"关于做好年终安全检查工作的通知", C},
          {u"　　各部门、各下属单位：", J},
          {u"　　为切实做好年终岁末的安全工作，确保单位财产和职工生命安全，经研究，决定在全单位"
           u"范围内开展一次安全大检查。现将有关事项通知如下：",
           J},
          {u"　　一、检查时间", J},
          {u"　　2026年12月15日至12月31日。", J},
          {u"　　二、检查范围", J},
          {u"　　(一)办公区域的用电、用火情况。", J},
          {u"　　(二)仓库、车辆及消防器材的管理情况。", J},
          {u"　　(三)值班制度的落实情况", J},
          {u"　　三、工作要求", J},
          {u"　　1.各部门要高度重视，主要负责人亲自抓，确保检查不走过场！", J},
          {u"　　2.对发现的隐患要登记造册，限期整改；整改资金预计3。5万元。", J},
          {u"　　3.检查结束后，请于12月31日前将检查报告报送办公室(联系电话：6688123)。", J},
          {u"　　有关问题请与办公室联系？", J},
          {u"　　", J},
          {u"　　", J},
          // The signature is shorter than the date: four tabs, the date two.
          {u"　　某某市某某局办公室\t\t\t\t", R},
          {u"　　2026年12月10日\t\t", R},
      });
  om::Paragraphs paras = doc.Paragraphs();
  // The title in the title font; the 一、 headings in it as far as their first 。.
  EXPECT_TRUE(paras.Item(1).Range().Font().Name() == u"黑体");
  EXPECT_EQ(paras.Item(1).Range().Font().Size(), 16.0f);
  EXPECT_TRUE(paras.Item(4).Range().Font().Name() == u"黑体");
  EXPECT_TRUE(paras.Item(3).Range().Font().Name() == u"仿宋_GB2312");
  EXPECT_TRUE(paras.Item(11).Range().Font().Name() == u"仿宋_GB2312");
}

TEST_F(FullRunSamplesTest, RegulationsChaptersAndArticles) {
  om::Document doc = Format("regulations.doc");
  ExpectParagraphs(
      doc, {
               {u"某某公司档案管理办法", C},
               {u"第一章　总则", C},
               {u"　　第一条　为加强本公司档案管理工作，根据国家有关规定，", J},
               {u"　　结合本公司实际，制定本办法。", J},
               {u"　　第二条　本办法适用于公司各部门。", J},
               {u"第二章　档案的收集与整理", C},
               {u"　　第三条　各部门应当于每年3月底前向档案室移交上一年度形成的文件材料。", J},
               {u"　　第四条　移交的文件材料应当符合下列要求：", J},
               // An automatic list: its numbers became text, the tab after them went.
               {u"　　1.字迹清楚、图样清晰；", J},
               {u"　　2.签署完备、手续齐全；", J},
               {u"　　3.分类准确。", J},
               {u"　　第一次会议纪要按会议档案归档。", J},
               {u"　　第十二条　本办法自发布之日起施行。", J},
               // No closing block: the paragraph two above the date is not blank.
               {u"　　某某公司", J},
               {u"　　二〇二六年十二月一日", J},
           });
  om::Paragraphs paras = doc.Paragraphs();
  // A chapter heading: title font, one point above the body size.
  EXPECT_TRUE(paras.Item(2).Range().Font().Name() == u"黑体");
  EXPECT_EQ(paras.Item(2).Range().Font().Size(), 17.0f);
  // An article: its label and the space after it bold, the rest not.
  om::Range article = paras.Item(3).Range();
  EXPECT_EQ(doc.Range(article.Start(), article.Start() + 6).Bold(), om::wdTrue);
  EXPECT_EQ(doc.Range(article.Start() + 6, article.End()).Bold(), om::wdFalse);
}

TEST_F(FullRunSamplesTest, TablesKeepTheirCellsAndTheBodyAroundThemIsFormatted) {
  om::Document doc = Format("table-picture.doc");
  ASSERT_EQ(doc.Tables().Count(), 1);
  om::Range table = doc.Tables().Item(1).Range();
  // Cells get no lead-in and keep their spaces; the punctuation runs over them too.
  EXPECT_NE(table.Text().find(u"打印机 ， 激光"), std::u16string::npos);
  EXPECT_EQ(table.Text().find(u"　　"), std::u16string::npos);
  std::vector<std::u16string> outside;
  om::Paragraphs paras = doc.Paragraphs();
  for (int32_t i = 1; i <= paras.Count(); ++i) {
    om::Range r = paras.Item(i).Range();
    if (r.Tables().Count() > 0)
      continue;
    std::u16string text = r.Text();
    text.pop_back();
    outside.push_back(text);
  }
  // The picture stands in a paragraph of its own, which is not blank.
  const std::vector<std::u16string> expected = {
      u"关于报送设备清单的函",         u"　　各单位：", u"　　现将设备清单列表如下，请核对。",
      u"　　一、请于月底前完成核对。", u"　　\u0001",   u"　　二、核对结果报办公室。"};
  ASSERT_EQ(outside.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(quillmark::Utf16ToUtf8(outside[i]), quillmark::Utf16ToUtf8(expected[i]))
        << "paragraph " << i + 1;
  EXPECT_EQ(doc.InlineShapes().Count(), 1);
}

} // namespace
