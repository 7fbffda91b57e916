#include "wordproc/formats/doc/doc_format.h"

#include "common/automation_error.h"
#include "wordproc/formats/cfb/cfb_reader.h"
#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/doc/writer.h"

namespace wordproc::doc {

namespace {

// Word for Windows 1.x and 2.x files are not compound files; they start with their
// own identifier and a version below Word 6's.
bool LooksLikeOldWord(std::string_view bytes) {
  if (bytes.size() < 4)
    return false;
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
  };
  uint16_t ident = u16(0), version = u16(2);
  return (ident == 0xA59B || ident == 0xA59C || ident == 0xA5DB) && version < 0x65;
}

} // namespace

bool LooksLikeCompoundFile(std::string_view bytes) { return cfb::HasSignature(bytes); }

FormatHandler DocFormatHandler() {
  FormatHandler handler;
  handler.name = "doc";
  handler.extensions = {".doc", ".dot"};
  // Every compound file is claimed: one that is not a Word document (an encrypted
  // .docx, a spreadsheet) must be refused with its reason, not read as text.
  handler.sniff = [](std::string_view bytes) {
    return LooksLikeCompoundFile(bytes) || LooksLikeOldWord(bytes);
  };
  handler.read = [](std::string_view bytes) -> std::unique_ptr<DocumentModel> {
    if (LooksLikeOldWord(bytes))
      throw quillmark::AutomationError("Word 2 and older documents are not supported");
    auto file = cfb::CompoundFile::open(bytes);
    if (file.has("EncryptedPackage"))
      throw quillmark::AutomationError("the document is encrypted (password protected)");
    if (!file.has("WordDocument"))
      throw quillmark::AutomationError(
          "not a Word document (a compound file without a WordDocument stream)");
    return ReadDoc(bytes);
  };
  handler.write = [](const DocumentModel &doc) { return WriteDoc(doc); };
  return handler;
}

} // namespace wordproc::doc
