// libFuzzer target for the .doc reader: any bytes either give a document, which
// must then save as .doc, .docx and .txt and open again from each, or are refused
// with AutomationError. Anything else (a crash, a sanitizer report, a hang, a
// runaway allocation, a saved file that does not open) is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/automation_error.h"
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  std::unique_ptr<wordproc::DocumentModel> doc;
  try {
    doc = wordproc::ReadDoc(bytes);
  } catch (const quillmark::AutomationError &) {
    return 0;
  }
  if (doc)
    fuzz::CheckSavesAndReopens(*doc);
  return 0;
}
