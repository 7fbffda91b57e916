// libFuzzer target for the .txt reader: any bytes open (a BOM, UTF-8 or GB18030
// decides the encoding, and damage becomes U+FFFD), and the document must save as
// .doc, .docx and .txt and open again from each with the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  auto doc = wordproc::txt::ReadText(bytes);
  if (!doc)
    fuzz::Finding("the reader gave no document", "and no reason");
  fuzz::Reopened back = fuzz::CheckSavesAndReopens(*doc);
  fuzz::ExpectSameText(*doc, *back.txt, ".txt");
  fuzz::ExpectSameText(*doc, *back.doc, ".doc");
  fuzz::ExpectSameText(*doc, *back.docx, ".docx", true);
  return 0;
}
