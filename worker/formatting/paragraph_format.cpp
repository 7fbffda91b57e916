// One paragraph format for the body: indents, line spacing, space before and
// after, and the East Asian typesetting switches. The alignment is left alone: the
// justification and the right-aligned closing lines written earlier stay.
#include "common/convert.h"
#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"

namespace quillmark::formatting {

namespace om = wordproc::om;

namespace {

// Writes every setting to one target (the selection's paragraph format or a single
// paragraph), each value converted as it is written, so a value that does not
// convert stops the operation with the settings before it in place.
template <typename Format>
void WriteSettings(OperationContext &ctx, om::Application &app, Format &&f) {
  // The indents are centimetres; the character-unit indents are cleared below.
  f.LeftIndent(app.CentimetersToPoints(ToSingle(ctx.Value(JobSetting::左缩进))));
  f.RightIndent(app.CentimetersToPoints(ToSingle(ctx.Value(JobSetting::右缩进))));
  // The points are overwritten by the spacing in lines below; they clear any
  // automatic spacing the document had.
  f.SpaceBefore(1);
  f.SpaceBeforeAuto(om::wdFalse);
  f.SpaceAfter(0);
  f.SpaceAfterAuto(om::wdFalse);
  const std::string &spacing = ctx.Value(JobSetting::行距);
  if (spacing == "0") {
    f.LineSpacingRule(om::wdLineSpaceSingle);
  } else if (spacing == "1") {
    f.LineSpacingRule(om::wdLineSpace1pt5);
  } else if (spacing == "2") {
    f.LineSpacingRule(om::wdLineSpaceDouble);
  } else {
    f.LineSpacingRule(om::wdLineSpaceExactly);
    f.LineSpacing(ToSingle(spacing));
  }
  f.LineUnitBefore(ToSingle(ctx.Value(JobSetting::段前)));
  f.LineUnitAfter(ToSingle(ctx.Value(JobSetting::段后)));
  f.WidowControl(om::wdFalse);
  f.KeepWithNext(om::wdFalse);
  f.KeepTogether(om::wdFalse);
  f.PageBreakBefore(om::wdFalse);
  f.NoLineNumber(om::wdFalse);
  f.Hyphenation(om::wdTrue);
  f.FirstLineIndent(app.CentimetersToPoints(0));
  f.OutlineLevel(om::wdOutlineLevelBodyText);
  f.CharacterUnitLeftIndent(0);
  f.CharacterUnitRightIndent(0);
  f.CharacterUnitFirstLineIndent(0);
  f.AutoAdjustRightIndent(om::wdTrue);
  f.DisableLineHeightGrid(om::wdFalse);
  f.FarEastLineBreakControl(om::wdTrue);
  f.WordWrap(om::wdTrue);
  f.HangingPunctuation(om::wdTrue);
  f.HalfWidthPunctuationOnTopOfLine(om::wdFalse);
  f.AddSpaceBetweenFarEastAndAlpha(om::wdTrue);
  f.AddSpaceBetweenFarEastAndDigit(om::wdTrue);
  f.BaseLineAlignment(om::wdBaselineAlignAuto);
}

} // namespace

void ApplyParagraphFormat(OperationContext &ctx) {
  om::Application &app = ctx.App();
  if (!ctx.State().hasTables) {
    om::Selection sel = app.Selection();
    sel.WholeStory();
    WriteSettings(ctx, app, sel.ParagraphFormat());
    return;
  }
  // Table cells keep their own format: only the paragraphs outside tables are set.
  om::Document doc = app.ActiveDocument();
  for (int32_t n = doc.Paragraphs().Count(); n >= 1; --n) {
    ctx.LetMessagesThrough();
    om::Paragraph para = doc.Paragraphs().Item(n);
    if (para.Range().Tables().Count() > 0)
      continue;
    WriteSettings(ctx, app, para);
  }
}

} // namespace quillmark::formatting
