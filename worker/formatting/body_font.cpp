// The body font, then the title paragraph when the job says the first paragraph
// is the title.
#include "common/convert.h"
#include "common/text.h"
#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"

namespace quillmark::formatting {

namespace om = wordproc::om;

namespace {

void SetBodyFont(OperationContext &ctx, om::Font font) {
  font.Name(Utf8ToUtf16(ctx.Value(JobSetting::正文字体)));
  font.Size(ToSingle(ctx.Value(JobSetting::正文字号)));
  font.Bold(ToInt32(ctx.Value(JobSetting::正文加粗)));
}

} // namespace

void ApplyBodyFontAndTitle(OperationContext &ctx) {
  om::Application &app = ctx.App();
  if (!ctx.State().hasTables) {
    om::Selection sel = app.Selection();
    sel.WholeStory();
    SetBodyFont(ctx, sel.Font());
  } else {
    // Text inside tables keeps its font.
    om::Document doc = app.ActiveDocument();
    for (int32_t n = doc.Paragraphs().Count(); n >= 1; --n) {
      ctx.LetMessagesThrough();
      om::Range range = doc.Paragraphs().Item(n).Range();
      if (range.Tables().Count() > 0)
        continue;
      SetBodyFont(ctx, range.Font());
    }
  }

  if (ctx.Value(JobSetting::一段标题) == "0")
    return;
  // The first paragraph, selected from the start of the text down one paragraph,
  // whether or not it lies in a table.
  om::Selection sel = app.Selection();
  sel.HomeKey(om::wdStory);
  sel.MoveDown(om::wdParagraph, 1, om::wdExtend);
  om::Font font = sel.Font();
  font.Name(Utf8ToUtf16(ctx.Value(JobSetting::标题字体)));
  font.Size(ToSingle(ctx.Value(JobSetting::标题字号)));
  font.Bold(ToInt32(ctx.Value(JobSetting::标题加粗)));
  om::Paragraphs paras = sel.Paragraphs();
  paras.LineUnitBefore(0.5f);
  paras.LineUnitAfter(0.5f);
  sel.ParagraphFormat().Alignment(AlignmentFor(ctx.Value(JobSetting::标题对齐)));
}

} // namespace quillmark::formatting
