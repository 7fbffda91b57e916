// The formatting operations on generated Chinese documents: the text operations of
// a full run in their order (clean-up to numbered headings) on 10,000 and 20,000
// paragraphs, the page operations together on a 200-page document, and the
// font-size steps at growing lengths.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/settings/profile_file.h"
#include "frontend/settings/settings_store.h"
#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"

namespace {

namespace om = wordproc::om;
namespace fmt = quillmark::formatting;
using quillmark::JobSetting;
using quillmark::JobValues;

// An official document of `paragraphs` paragraphs: a title, chapter and article
// labels, the three kinds of numbered headings, body text with spaces, half-width
// punctuation, tabs and manual line breaks, blank paragraphs, and a closing block.
std::u16string OfficialText(int paragraphs) {
  std::u16string text;
  text.reserve(static_cast<size_t>(paragraphs) * 48);
  text += u"关于 做好 2026 年度工作的通知\r";
  for (int i = 1; i < paragraphs - 5; ++i) {
    switch (i % 20) {
    case 1:
      text += u"第三章 总则\r";
      break;
    case 2:
      text += u"　　第十二条 本办法自公布之日起施行.\r";
      break;
    case 5:
      text += u"二。工作任务。具体如下,请认真落实:\r";
      break;
    case 8:
      text += u"3、加强管理 (注)\r";
      break;
    case 11:
      text += u"（二）、保障措施;各单位要高度重视!\r";
      break;
    case 14:
      text += u"\r";
      break;
    case 17:
      text += u"各单位 要按照\v要求, 认真\t落实 3.14 亿元的预算?\r";
      break;
    default:
      text += u"　　根据 Word 2003 文档的要求, 现将有关事项通知如下: 各单位务必认真落实.\r";
    }
  }
  text += u"\r\r某某市人民政府办公室\r二〇二六年十二月十二日\r";
  return text;
}

JobValues Values() {
  JobValues v = quillmark::settings::LoadJobValues(
      quillmark::settings::ProfileFile("/nonexistent/setup.ini"));
  for (JobSetting s : {JobSetting::标点, JobSetting::修正句号, JobSetting::小括号, JobSetting::空行,
                       JobSetting::一段标题, JobSetting::使用页眉, JobSetting::使用页码,
                       JobSetting::分栏, JobSetting::页码格式})
    v[s] = "1";
  v[JobSetting::头空格] = "0";
  v[JobSetting::页眉] = "某某市人民政府文件";
  v[JobSetting::水印] = "2"; // text
  v[JobSetting::水印文字] = "内部资料";
  v[JobSetting::字号加减] = "1";
  return v;
}

// Times `operations` run in order, each on a fresh document holding `text` with the
// whole text selected, as a run starts.
void Measure(benchmark::State &state, const std::u16string &text,
             std::initializer_list<fmt::Operation> operations) {
  const JobValues values = Values();
  om::Application app;
  for (auto _ : state) {
    state.PauseTiming();
    om::Document doc = app.Documents().Add();
    doc.Content().Text(text);
    app.Selection().WholeStory();
    state.ResumeTiming();

    fmt::ObjectState objectState;
    for (fmt::Operation op : operations) {
      fmt::OperationContext ctx(app, values, objectState, [] {});
      op(ctx); // a failing operation shows as an exception, not as a fast figure
    }

    state.PauseTiming();
    doc.Close(om::wdDoNotSaveChanges);
    state.ResumeTiming();
  }
}

void BM_TextOperations(benchmark::State &state) {
  Measure(state, OfficialText(static_cast<int>(state.range(0))),
          {fmt::CleanUpText, fmt::FixPunctuation, fmt::AddLeadInSpaces, fmt::FormatClosing,
           fmt::ApplyParagraphFormat, fmt::ApplyBodyFontAndTitle, fmt::FormatChapterHeadings,
           fmt::FormatNumberedHeadings});
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextOperations)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// About 20 paragraphs of 45 characters make a page of small four (12 pt) text.
constexpr int kParagraphsPerPage = 20;

void BM_PageOperations200Pages(benchmark::State &state) {
  Measure(state, OfficialText(200 * kParagraphsPerPage),
          {fmt::ApplyPageSetup, fmt::ApplyHeaderFooter, fmt::ApplyColumns, fmt::ApplyWatermark,
           fmt::StepFontSizes});
}
BENCHMARK(BM_PageOperations200Pages)->Unit(benchmark::kMillisecond);

void BM_StepFontSizes(benchmark::State &state) {
  Measure(state, OfficialText(static_cast<int>(state.range(0))), {fmt::StepFontSizes});
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StepFontSizes)
    ->RangeMultiplier(2)
    ->Range(1000, 16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
