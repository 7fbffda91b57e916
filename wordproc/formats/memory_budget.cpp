#include "wordproc/formats/memory_budget.h"

#include <string>

#include "common/automation_error.h"

namespace wordproc {

void MemoryBudget::take(uint64_t bytes) {
  if (bytes > limit_ - used_) {
    std::string amount = limit_ >= (1u << 20) ? std::to_string(limit_ >> 20) + " MiB"
                                              : std::to_string(limit_) + " bytes";
    throw quillmark::AutomationError("the document is too large to open (it would need more than " +
                                     amount + " of memory)");
  }
  used_ += bytes;
}

} // namespace wordproc
