#pragma once
// Shared by the header and footer operation and the watermark operation, and the
// combined header's rules (kept apart so they can be checked on their own).
#include <cstdint>
#include <string>
#include <string_view>

#include "wordproc/om/application.h"

namespace quillmark::formatting {

// One pane, print layout, then the header, footer or main view (a WdSeekView).
void EnterSeekView(wordproc::om::Application &app, int32_t target);

// How many characters of the header's size fit into one line of the text area.
// The values are the job's 纸张大小, 页方向, 左边距, 右边距 and 页眉字号; only A4
// and B5 have a known width, any other paper gives 0. A value that does not
// convert throws, as does a capacity beyond 16 bits.
int16_t HeaderLineCapacity(std::string_view paper, std::string_view orientation,
                           std::string_view leftMargin, std::string_view rightMargin,
                           std::string_view headerSize);

// The combined header's text. A header text longer than `capacity` is kept whole
// and alone (it wraps; nothing the user typed is cut). Otherwise the title follows
// it after one ideographic space; a title too long for the room left is cut and
// ends in "……", and without room for one character of it the header text stays
// alone. Lengths count UTF-16 code units; a surrogate pair is never split.
std::u16string CombinedHeaderText(std::u16string_view header, std::u16string_view title,
                                  int32_t capacity);

// The document's title line as the combined header shows it: the text of its
// first paragraph without field codes, control characters and the spaces around it.
std::u16string TitleLine(std::u16string_view paragraphText);

} // namespace quillmark::formatting
