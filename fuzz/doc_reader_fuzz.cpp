// libFuzzer target for the .doc reader: any bytes either give a document, which
// the writer must then be able to save, or are refused with AutomationError.
// Anything else (a crash, a sanitizer report, a hang, a runaway allocation) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/automation_error.h"
#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/doc/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  try {
    auto doc = wordproc::ReadDoc(bytes);
    if (doc)
      wordproc::WriteDoc(*doc);
  } catch (const quillmark::AutomationError &) {
  }
  return 0;
}
