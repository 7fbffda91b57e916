// libFuzzer target for the .docx reader. An input is the parts of a package as
// text (see docx_parts.h), mutated part by part and element by element, and packed
// by the engine's own ZIP writer, so that the fuzzer's effort goes into the XML
// instead of into deflate streams and CRCs. A package either opens, and must then
// save as .doc, .docx and .txt and open again from each (from .docx with the same
// text), or is refused with AutomationError; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/automation_error.h"
#include "fuzz/docx_parts.h"
#include "fuzz/round_trip.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::minstd_rand rng(seed);
  std::string out = fuzz::MutateParts(std::string_view(reinterpret_cast<const char *>(data), size),
                                      maxSize, rng, &LLVMFuzzerMutate);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t *data1, size_t size1,
                                            const uint8_t *data2, size_t size2, uint8_t *out,
                                            size_t maxOutSize, unsigned int seed) {
  std::minstd_rand rng(seed);
  std::string crossed = fuzz::CrossParts(
      std::string_view(reinterpret_cast<const char *>(data1), size1),
      std::string_view(reinterpret_cast<const char *>(data2), size2), maxOutSize, rng);
  std::memcpy(out, crossed.data(), crossed.size());
  return crossed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string package = fuzz::PackParts(
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char *>(data), size)));
  std::unique_ptr<wordproc::DocumentModel> doc;
  try {
    doc = wordproc::docx::ReadDocx(package);
  } catch (const quillmark::AutomationError &) {
    return 0;
  }
  if (!doc)
    fuzz::Finding("the reader gave no document", "and no reason");
  fuzz::Reopened back = fuzz::CheckSavesAndReopens(*doc);
  fuzz::ExpectSameText(*doc, *back.docx, ".docx", true);
  return 0;
}
