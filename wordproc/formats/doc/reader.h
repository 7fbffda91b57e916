#pragma once
// Reader of Word 97-2003 binary documents (.doc; WPS writes the same format).
// A pure function of the file's bytes: no file system, no global state.
#include <memory>
#include <string_view>

#include "wordproc/formats/memory_budget.h"
#include "wordproc/model/document.h"

namespace wordproc {

// Throws quillmark::AutomationError with the reason when the bytes are not a
// readable Word 97+ document: "Word 6/95 documents are not supported", "the
// document is encrypted (password protected)", "damaged document: ..." or
// "damaged compound file: ...".
std::unique_ptr<DocumentModel> ReadDoc(std::string_view bytes);
// The same within a budget of memory other than the usual one per document.
std::unique_ptr<DocumentModel> ReadDoc(std::string_view bytes, MemoryBudget &budget);

} // namespace wordproc
