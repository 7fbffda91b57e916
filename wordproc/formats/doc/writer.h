#pragma once
// Writes a document as a Word 97-2003 binary file (.doc): an OLE2 compound file
// holding the WordDocument, 1Table and, when needed, Data streams.
#include <string>

#include "wordproc/model/document.h"

namespace wordproc {

// The whole .doc file. Content that the format or this writer cannot hold (GIF
// images, shapes of unknown kinds) is left out together with its anchor character.
std::string WriteDoc(const DocumentModel &doc);

} // namespace wordproc
