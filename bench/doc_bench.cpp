// The .doc reader and writer: a sample document and generated documents of 50 to
// 400 pages, each opened from its bytes and saved back to bytes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/doc/writer.h"
#include "wordproc/om/word.h"

using namespace wordproc;
using namespace wordproc::om;

namespace {

// About 20 paragraphs of 50 characters a page, with a bold run every paragraph and
// a heading every 20 paragraphs, as a formatted document would have.
std::string GeneratedDoc(int pages) {
  Application app;
  Document doc = app.Documents().Add();
  std::u16string text;
  const int paragraphs = pages * 20;
  for (int i = 0; i < paragraphs; ++i) {
    text += (i % 20 == 0)
                ? u"第一章　总则"
                : u"　　根据文档的要求，现将有关事项通知如下：各单位务必认真落实，按时报送材料。";
    text += u'\r';
  }
  doc.Content().Text(text);
  Paragraphs list = doc.Paragraphs();
  for (int32_t i = 1; i <= list.Count(); ++i) {
    om::Range r = list.Item(i).Range();
    om::Range head = doc.Range(r.Start(), r.Start() + 4);
    head.Font().Bold(1);
    if (i % 20 == 1)
      r.ParagraphFormat().Alignment(wdAlignParagraphCenter);
  }
  std::string bytes = WriteDoc(*doc.model());
  doc.Close(wdDoNotSaveChanges);
  return bytes;
}

std::string SampleBytes(const char *name) {
  std::ifstream in(std::string("../shared/samples/") + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void OpenAndSave(benchmark::State &state, const std::string &bytes) {
  for (auto _ : state) {
    auto model = ReadDoc(bytes);
    benchmark::DoNotOptimize(WriteDoc(*model));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_OpenSaveRegulationsDoc(benchmark::State &state) {
  const std::string bytes = SampleBytes("regulations.doc");
  if (bytes.empty()) {
    state.SkipWithError("../shared/samples/regulations.doc is missing (run from the project root)");
    return;
  }
  OpenAndSave(state, bytes);
}
BENCHMARK(BM_OpenSaveRegulationsDoc)->Unit(benchmark::kMicrosecond);

void BM_OpenSaveGeneratedDoc(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  OpenAndSave(state, GeneratedDoc(pages));
  state.SetComplexityN(pages);
}
BENCHMARK(BM_OpenSaveGeneratedDoc)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
