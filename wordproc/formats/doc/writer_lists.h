#pragma once
// List definitions of a Word document: the list table (with its level
// descriptions appended) and the list override table that paragraphs refer to.
#include <string>

#include "wordproc/model/document.h"

namespace wordproc::docwriter {

struct ListTables {
  std::string lists;     // PlfLst
  std::string levels;    // the LVLs that follow it in the table stream
  std::string overrides; // PlfLfo
};

// Empty tables when the document has no lists. Paragraph list n (1-based) is
// override n in the written table.
ListTables WriteListTables(const DocumentModel &doc);

} // namespace wordproc::docwriter
