// The font-size-only run's step: text larger than 10.5 points gets 2 points more
// or less, smaller text stays.
#include <algorithm>

#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"

namespace quillmark::formatting {

namespace om = wordproc::om;

namespace {

constexpr float kThreshold = 10.5f;
constexpr float kStep = 2.0f;

float Stepped(OperationContext &ctx, float size) {
  return size + (ctx.Value(JobSetting::字号加减) == "0" ? kStep : -kStep);
}

// The end of the stretch of characters of one size that starts at `from` (no
// further than `end`): the probe doubles while the size holds, then halves back
// to the first change, so a long stretch costs a few reads, not one per character.
int32_t EndOfSize(om::Document &doc, int32_t from, int32_t end, float size) {
  auto holds = [&](int32_t to) { return doc.Range(from, to).Font().Size() == size; };
  int32_t good = from + 1, bad = end + 1, step = 1;
  while (good < end) {
    int32_t probe = std::min(end, good + step);
    if (!holds(probe)) {
      bad = probe;
      break;
    }
    good = probe;
    step *= 2;
  }
  while (good < end && bad - good > 1) {
    int32_t mid = good + (bad - good) / 2;
    (holds(mid) ? good : bad) = mid;
  }
  return good;
}

// A paragraph whose characters differ in size has no one size to step: each
// stretch of one size is stepped on its own, so a heading with a smaller note
// still changes, and the operation goes on to the paragraphs before it.
void StepEachSize(OperationContext &ctx, om::Document &doc, int32_t start, int32_t end) {
  for (int32_t from = start; from < end;) {
    float size = doc.Range(from, from + 1).Font().Size();
    int32_t to = EndOfSize(doc, from, end, size);
    if (kThreshold < size)
      doc.Range(from, to).Font().Size(Stepped(ctx, size));
    from = to;
  }
}

} // namespace

void StepFontSizes(OperationContext &ctx) {
  om::Document doc = ctx.App().ActiveDocument();
  om::Paragraphs paragraphs = doc.Paragraphs();
  for (int32_t i = paragraphs.Count(); i >= 1; --i) {
    ctx.LetMessagesThrough();
    om::Range range = paragraphs.Item(i).Range();
    float size = range.Font().Size();
    if (kThreshold >= size)
      continue;
    if (size == static_cast<float>(om::wdUndefined))
      StepEachSize(ctx, doc, range.Start(), range.End());
    else
      range.Font().Size(Stepped(ctx, size));
  }
}

} // namespace quillmark::formatting
