#pragma once
// Lines of a paragraph, for the selection's line movements. Characters are
// measured as wide (CJK and full-width forms: the font size) or narrow (half of
// it) and broken greedily within the text width of the paragraph's section; it
// follows Word closely enough to find where a line starts, not to the point.
#include <cstdint>
#include <vector>

#include "wordproc/model/document.h"

namespace wordproc::om::detail {

// Start positions (story positions) of the lines of paragraph `index`; the first
// is the paragraph's start.
std::vector<int32_t> LineStarts(const DocumentModel &doc, const Story &story, int32_t index,
                                const SectionFormat &section);

// Width of the text area of a section, in twips (one column of it).
int32_t TextWidth(const SectionFormat &section);

} // namespace wordproc::om::detail
