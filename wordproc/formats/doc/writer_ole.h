#pragma once
// The small OLE streams beside a Word document: the class description (CompObj)
// that Word checks before it opens a file, and the two property sets with the
// document's title, author and company.
#include <string>

#include "wordproc/model/document.h"

namespace wordproc::docwriter {

std::string CompObjStream();
std::string SummaryInformationStream(const DocumentProperties &props);
std::string DocumentSummaryInformationStream(const DocumentProperties &props);

} // namespace wordproc::docwriter
