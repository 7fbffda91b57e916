#pragma once
// Word 97-2003 binary documents (OLE2 compound files).
#include "wordproc/formats/registry.h"

namespace wordproc::doc {

// True for the OLE2 compound-file signature.
bool LooksLikeCompoundFile(std::string_view bytes);

FormatHandler DocFormatHandler();

} // namespace wordproc::doc
