// libFuzzer target for the .txt reader: any bytes open (a BOM, UTF-8 or GB18030
// decides the encoding, and damage becomes U+FFFD), and the document must save as
// .doc, .docx and .txt and open again from each with the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "fuzz/round_trip.h"

namespace {

// The text of a story, shown readably in a finding.
std::string Shown(const wordproc::Story &story) {
  std::string out = quillmark::Utf16ToUtf8(story.text());
  if (out.size() > 400)
    out.resize(400);
  return out;
}

// The text without U+FFFE and U+FFFF, which XML cannot hold (the .docx writer
// leaves them out on purpose).
std::u16string XmlText(std::u16string text) {
  std::erase_if(text, [](char16_t c) { return c == 0xFFFE || c == 0xFFFF; });
  return text;
}

void ExpectSameText(const wordproc::DocumentModel &read, const wordproc::DocumentModel &reopened,
                    const char *format, bool asXml = false) {
  const std::u16string before = read.main().text(), after = reopened.main().text();
  if (asXml ? XmlText(before) == after : before == after)
    return;
  std::string detail =
      "read \"" + Shown(read.main()) + "\", reopened \"" + Shown(reopened.main()) + "\"";
  fuzz::Finding((std::string("the text changed on saving as ") + format).c_str(), detail.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  auto doc = wordproc::txt::ReadText(bytes);
  if (!doc)
    fuzz::Finding("the reader gave no document", "and no reason");
  fuzz::Reopened back = fuzz::CheckSavesAndReopens(*doc);
  ExpectSameText(*doc, *back.txt, ".txt");
  ExpectSameText(*doc, *back.doc, ".doc");
  ExpectSameText(*doc, *back.docx, ".docx", true);
  return 0;
}
