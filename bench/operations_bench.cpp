// The formatting operations on generated Chinese documents: the text operations of
// a full run in their order (clean-up to numbered headings) on 10,000 and 20,000
// paragraphs, the page operations together on a 200-page document, the font-size
// steps at growing lengths, and a full run's operations on a document holding one
// long table.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "frontend/settings/profile_file.h"
#include "frontend/settings/settings_store.h"
#include "wordproc/model/document.h"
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

// Times `operations` run in order, each on a fresh document that `build` fills, with
// the whole text selected, as a run starts.
void MeasureBuilt(benchmark::State &state, const std::function<void(om::Document &)> &build,
                  std::initializer_list<fmt::Operation> operations, bool hasTables = false) {
  const JobValues values = Values();
  om::Application app;
  for (auto _ : state) {
    state.PauseTiming();
    om::Document doc = app.Documents().Add();
    build(doc);
    app.Selection().WholeStory();
    state.ResumeTiming();

    fmt::ObjectState objectState;
    objectState.hasTables = hasTables;
    for (fmt::Operation op : operations) {
      fmt::OperationContext ctx(app, values, objectState, [] {});
      op(ctx); // a failing operation shows as an exception, not as a fast figure
    }

    state.PauseTiming();
    doc.Close(om::wdDoNotSaveChanges);
    state.ResumeTiming();
  }
}

void Measure(benchmark::State &state, const std::u16string &text,
             std::initializer_list<fmt::Operation> operations) {
  MeasureBuilt(
      state, [&](om::Document &doc) { doc.Content().Text(text); }, operations);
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

// A short official text, then a table of `rows` rows of two cells (as a reader
// builds it: cell paragraphs ending with a cell mark, then the row's end mark),
// then the closing block.
void BuildTableDocument(om::Document &doc, int rows) {
  doc.Content().Text(OfficialText(40));
  wordproc::DocumentModel &m = *doc.model();
  wordproc::Story &s = m.main();
  wordproc::ParaFormat cell;
  cell.tableDepth = 1;
  wordproc::ParaFormat rowEnd = cell;
  rowEnd.rowEnd = true;
  rowEnd.tableRow = static_cast<uint32_t>(m.tableRows.size() + 1);
  m.tableRows.push_back({{2000, 6000}, false});
  const uint32_t cellId = m.paraFormats.intern(cell), rowEndId = m.paraFormats.intern(rowEnd);
  std::u16string tail = s.text(s.paragraph(s.paragraphCount() - 3).start, s.length());
  s.replace(s.paragraph(s.paragraphCount() - 3).start, s.length(), u"");
  for (int r = 0; r < rows; ++r) {
    s.appendParagraph(u"第" + std::u16string(1, static_cast<char16_t>(u'0' + r % 10)) +
                          u"项, 说明\a",
                      {}, cellId);
    s.appendParagraph(u"根据 要求, 认真 落实.\a", {}, cellId);
    s.appendParagraph(u"\a", {}, rowEndId);
  }
  s.appendParagraph(u"\r", {}, 0);
  for (size_t i = 0, from = 0; i < tail.size(); ++i)
    if (tail[i] == u'\r') {
      s.appendParagraph(tail.substr(from, i + 1 - from), {}, 0);
      from = i + 1;
    }
}

// A full run's operations, in their order, on a document with one table of
// range(0) rows: the paragraph loops take their table paths.
void BM_FullRunWithTable(benchmark::State &state) {
  const int rows = static_cast<int>(state.range(0));
  MeasureBuilt(
      state, [rows](om::Document &doc) { BuildTableDocument(doc, rows); },
      {fmt::CleanUpText, fmt::FixPunctuation, fmt::AddLeadInSpaces, fmt::FormatClosing,
       fmt::ApplyPageSetup, fmt::ApplyParagraphFormat, fmt::ApplyBodyFontAndTitle,
       fmt::ApplyHeaderFooter, fmt::ApplyColumns, fmt::FormatChapterHeadings,
       fmt::FormatNumberedHeadings, fmt::ApplyWatermark},
      true);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FullRunWithTable)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
