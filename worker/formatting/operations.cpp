// Operations that have not landed yet. Each leaves the document as it is; when an
// operation gets its own file, its stub here goes.
#include "worker/formatting/operations.h"

namespace quillmark::formatting {

void CleanUpText(OperationContext &) {}
void FixPunctuation(OperationContext &) {}
void AddLeadInSpaces(OperationContext &) {}
void FormatClosing(OperationContext &) {}
void ApplyPageSetup(OperationContext &) {}
void ApplyParagraphFormat(OperationContext &) {}
void ApplyBodyFontAndTitle(OperationContext &) {}
void ApplyHeaderFooter(OperationContext &) {}
void ApplyColumns(OperationContext &) {}
void FormatChapterHeadings(OperationContext &) {}
void FormatNumberedHeadings(OperationContext &) {}
void ApplyWatermark(OperationContext &) {}
void StepFontSizes(OperationContext &) {}

} // namespace quillmark::formatting
