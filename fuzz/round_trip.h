#pragma once
// What the fuzz targets ask of every document that opens: it saves as .doc, .docx
// and .txt, and each saved file opens again. A failure is a finding: the target
// prints what failed and aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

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

} // namespace fuzz
