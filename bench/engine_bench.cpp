// The engine's hot paths on generated Chinese documents: the clean-up replace-alls
// over the whole story followed by a rewrite of every paragraph (the pattern of the
// text operations), and opening and saving a .docx.
#include <benchmark/benchmark.h>

#include <string>

#include "wordproc/formats/registry.h"
#include "wordproc/model/document.h"
#include "wordproc/om/word.h"

using namespace wordproc;
using namespace wordproc::om;

namespace {

// About 50 characters a paragraph: Chinese text, Latin words, ASCII and ideographic
// spaces, and now and then a manual line break.
std::u16string GeneratedText(int paragraphs) {
  std::u16string text;
  text.reserve(static_cast<size_t>(paragraphs) * 52);
  for (int i = 0; i < paragraphs; ++i) {
    text += u"　　根据 Word 2003 文档的要求，现将有关事项通知如下：各单位";
    text += (i % 10 == 3) ? u"\v" : u"";
    text += u"务必 认真　落实。";
    text += u'\r';
  }
  return text;
}

Document NewDocument(Application &app, int paragraphs) {
  Document doc = app.Documents().Add();
  doc.Content().Text(GeneratedText(paragraphs));
  return doc;
}

void ReplaceAll(om::Find find, const std::u16string &what, const std::u16string &with) {
  find.Text(what);
  find.Replacement().Text(with);
  find.Forward(true);
  find.Wrap(wdFindContinue);
  find.Format(false);
  find.MatchCase(false);
  find.MatchWholeWord(false);
  find.MatchByte(true);
  find.MatchWildcards(false);
  find.MatchSoundsLike(false);
  find.MatchAllWordForms(false);
  find.Execute({.Replace = wdReplaceAll});
}

void BM_CleanUpAndRewriteParagraphs(benchmark::State &state) {
  const int paragraphs = static_cast<int>(state.range(0));
  Application app;
  for (auto _ : state) {
    state.PauseTiming();
    Document doc = NewDocument(app, paragraphs);
    state.ResumeTiming();

    Selection sel = app.Selection();
    sel.WholeStory();
    om::Find find = sel.Find();
    find.ClearFormatting();
    find.Replacement().ClearFormatting();
    ReplaceAll(find, u"^l", u"^p");
    ReplaceAll(find, u" ", u"");
    ReplaceAll(find, u"　", u"");
    Paragraphs list = doc.Paragraphs();
    for (int32_t i = list.Count(); i >= 1; --i) {
      om::Range r = list.Item(i).Range();
      r.Text(u"　　" + r.Text());
    }

    state.PauseTiming();
    doc.Close(wdDoNotSaveChanges);
    state.ResumeTiming();
  }
  state.SetComplexityN(paragraphs);
}
BENCHMARK(BM_CleanUpAndRewriteParagraphs)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A 20-page document: 400 paragraphs of about 50 characters, as .docx bytes.
std::string TwentyPageDocx() {
  Application app;
  Document doc = NewDocument(app, 400);
  std::string bytes = FindFormatByName("docx")->write(*doc.model());
  doc.Close(wdDoNotSaveChanges);
  return bytes;
}

void BM_OpenDocx20Pages(benchmark::State &state) {
  const std::string bytes = TwentyPageDocx();
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadDocumentBytes(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenDocx20Pages)->Unit(benchmark::kMillisecond);

void BM_SaveDocx20Pages(benchmark::State &state) {
  auto model = ReadDocumentBytes(TwentyPageDocx());
  const FormatHandler *docx = FindFormatByName("docx");
  for (auto _ : state)
    benchmark::DoNotOptimize(docx->write(*model));
}
BENCHMARK(BM_SaveDocx20Pages)->Unit(benchmark::kMillisecond);

} // namespace
