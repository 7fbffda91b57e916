#pragma once
// What the fuzz targets ask of every document that opens: it saves as .doc, .docx
// and .txt, and each saved file opens again; and checks of the text that survives.
// A failure is a finding: the target prints what failed and aborts, so that
// libFuzzer keeps the input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "common/text.h"
#include "wordproc/formats/doc/reader.h"
#include "wordproc/formats/doc/writer.h"
#include "wordproc/formats/docx/docx_format.h"
#include "wordproc/formats/txt/txt_format.h"

namespace fuzz {

[[noreturn]] inline void Finding(const char *what, const char *detail) {
  std::fprintf(stderr, "\n==== finding: %s: %s\n", what, detail);
  std::fflush(stderr);
  std::abort();
}

template <typename Write, typename Read>
std::unique_ptr<wordproc::DocumentModel> SaveAndReopen(const wordproc::DocumentModel &doc,
                                                       const char *format, Write write, Read read) {
  std::string bytes;
  try {
    bytes = write(doc);
  } catch (const std::exception &e) {
    Finding((std::string("saving as ") + format + " failed").c_str(), e.what());
  }
  try {
    auto back = read(bytes);
    if (!back)
      Finding((std::string("the saved ") + format + " does not open").c_str(), "no document");
    return back;
  } catch (const std::exception &e) {
    Finding((std::string("the saved ") + format + " does not open").c_str(), e.what());
  }
}

struct Reopened {
  std::unique_ptr<wordproc::DocumentModel> doc, docx, txt;
};

inline Reopened CheckSavesAndReopens(const wordproc::DocumentModel &doc) {
  Reopened out;
  out.doc = SaveAndReopen(
      doc, ".doc", [](const auto &d) { return wordproc::WriteDoc(d); },
      [](const std::string &b) { return wordproc::ReadDoc(b); });
  out.docx = SaveAndReopen(
      doc, ".docx", [](const auto &d) { return wordproc::docx::WriteDocx(d); },
      [](const std::string &b) { return wordproc::docx::ReadDocx(b); });
  out.txt = SaveAndReopen(
      doc, ".txt", [](const auto &d) { return wordproc::txt::WriteText(d); },
      [](const std::string &b) { return wordproc::txt::ReadText(b); });
  return out;
}

// The text without U+FFFE and U+FFFF, which XML cannot hold (the .docx writer
// leaves them out on purpose).
inline std::u16string XmlText(std::u16string text) {
  std::erase_if(text, [](char16_t c) { return c == 0xFFFE || c == 0xFFFF; });
  return text;
}

// The main story's text must be the same after saving as format and opening
// again (for .docx: the same as far as XML can hold it).
inline void ExpectSameText(const wordproc::DocumentModel &read,
                           const wordproc::DocumentModel &reopened, const char *format,
                           bool asXml = false) {
  const std::u16string before = read.main().text(), after = reopened.main().text();
  if (asXml ? XmlText(before) == after : before == after)
    return;
  // Where they part, with some context; controls (marks, fields) shown as \uXXXX.
  const size_t at = std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first -
                    before.begin();
  auto shown = [&](const std::u16string &text) {
    std::u16string piece = text.substr(std::min(text.size(), at > 40 ? at - 40 : 0), 120);
    std::string out;
    for (char16_t c : piece) {
      if (c < 0x20) {
        static const char hex[] = "0123456789abcdef";
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
      } else {
        out += quillmark::Utf16ToUtf8(std::u16string_view(&c, 1));
      }
    }
    return out;
  };
  const std::string detail = "at character " + std::to_string(at) + ": read \"" + shown(before) +
                             "\", reopened \"" + shown(after) + "\"";
  Finding((std::string("the text changed on saving as ") + format).c_str(), detail.c_str());
}

} // namespace fuzz
