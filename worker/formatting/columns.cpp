// Two evenly spaced columns; a title paragraph keeps the full width above them.
#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"

namespace quillmark::formatting {

namespace om = wordproc::om;

void ApplyColumns(OperationContext &ctx) {
  if (ctx.Value(JobSetting::分栏) == "0")
    return;
  om::Application &app = ctx.App();
  om::Window window = app.ActiveWindow();
  if (window.View().SplitSpecial() != om::wdPaneNone)
    window.Panes().Item(2).Close();
  om::View view = window.ActivePane().View();
  if (view.Type() != om::wdPrintView)
    view.Type(om::wdPrintView);
  // The break and the columns belong to the main text: an earlier operation that
  // stopped inside a header would otherwise leave the selection there.
  if (view.SeekView() != om::wdSeekMainDocument)
    view.SeekView(om::wdSeekMainDocument);

  om::Selection sel = app.Selection();
  if (ctx.Value(JobSetting::一段标题) != "0") {
    om::Document doc = app.ActiveDocument();
    // A title with nothing below it has no body to set in columns; a break after
    // it would only add an empty section.
    if (doc.Paragraphs().Count() < 2)
      return;
    // From the start of the second paragraph to the end, wherever the selection
    // stood: extending home puts the active end at the start of the text, and the
    // move down from there lands on the second paragraph.
    sel.HomeKey(om::wdStory, om::wdExtend);
    sel.MoveDown(om::wdParagraph);
    sel.EndKey(om::wdStory, om::wdExtend);
    int32_t s = sel.Start();
    doc.Range(s, s).InsertBreak(om::wdSectionBreakContinuous);
    // Behind the break, in the new section (set outright: whether the selection
    // moved along with the inserted break is the engine's matter).
    sel.Start(s + 1);
  } else {
    sel.WholeStory();
  }
  om::TextColumns columns = sel.PageSetup().TextColumns();
  columns.SetCount(2);
  columns.EvenlySpaced(om::wdTrue);
  columns.LineBetween(om::wdFalse);
}

} // namespace quillmark::formatting
