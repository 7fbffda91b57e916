#pragma once
// Office Open XML word-processing documents (.docx).
#include <memory>
#include <string>
#include <string_view>

#include "wordproc/formats/memory_budget.h"
#include "wordproc/formats/registry.h"

namespace wordproc::docx {

// Throws AutomationError with the reason when the package is damaged, unsafe,
// encrypted or holds no main document.
std::unique_ptr<DocumentModel> ReadDocx(std::string_view bytes);
// The same within a budget of memory other than the usual one per document.
std::unique_ptr<DocumentModel> ReadDocx(std::string_view bytes, MemoryBudget &budget);
std::string WriteDocx(const DocumentModel &doc);

// Any ZIP archive: the reader tells a package without a main document apart.
bool LooksLikeZip(std::string_view bytes);

FormatHandler DocxFormatHandler();

} // namespace wordproc::docx
