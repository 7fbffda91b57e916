#pragma once
// Word's enumeration values and their WordprocessingML names, for the reader and the
// writer alike.
#include <cstdint>
#include <optional>
#include <string_view>

#include "wordproc/model/formats.h"

namespace wordproc::docx {

// ST_Underline <-> wdUnderline.
int UnderlineFromName(std::string_view name);
std::string_view UnderlineName(int wdUnderline);

// ST_Border <-> wdLineStyle.
int BorderStyleFromName(std::string_view name);
std::string_view BorderStyleName(int wdLineStyle);

// ST_NumberFormat <-> wdPageNumberStyle (the same numbers as Word's binary nfc).
int PageNumberStyleFromName(std::string_view name);
std::string_view PageNumberStyleName(int wdPageNumberStyle);

// ST_NumberFormat <-> the list number formats of the model.
NumberFormat ListFormatFromName(std::string_view name);
std::string_view ListFormatName(NumberFormat format);

// ST_ChapterSep <-> wdSeparatorType.
int ChapterSeparatorFromName(std::string_view name);
std::string_view ChapterSeparatorName(int separator);

// "FF0000" -> 0xFF0000; "auto" or malformed -> kAutoColor.
int32_t ParseColor(const char *text);

// Picture type from the image's first bytes ("png", "jpeg", ...; "unknown").
std::string_view SniffPictureType(std::string_view bytes);
std::string_view PictureExtension(std::string_view type);
std::string_view PictureContentType(std::string_view type);

} // namespace wordproc::docx
