#pragma once
// Small documents built in code for the file-format tests.
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/text.h"
#include "wordproc/model/document.h"

namespace wordproc::testing {

inline std::string Utf8(std::u16string_view s) { return quillmark::Utf16ToUtf8(s); }

class DocBuilder {
public:
  DocBuilder() : doc_(NewBlankDocument()) { doc_->main().clear(); }

  DocumentModel &doc() { return *doc_; }
  std::unique_ptr<DocumentModel> take() { return std::move(doc_); }

  // The blank document's character format with changes applied.
  CharFormat chars() const {
    CharFormat cf;
    cf.fontAscii = doc_->defaults.fontAscii;
    cf.fontEastAsia = doc_->defaults.fontEastAsia;
    cf.sizeHalfPoints = doc_->defaults.sizeHalfPoints;
    return cf;
  }

  // Appends a paragraph of pieces (text, format) ending with mark.
  void paragraph(Story &story, const std::vector<std::pair<std::u16string, CharFormat>> &pieces,
                 const ParaFormat &pf = {}, char16_t mark = kParagraphMark) {
    std::u16string text;
    std::vector<Run> runs;
    for (auto &[piece, cf] : pieces) {
      text += piece;
      runs.push_back({static_cast<int32_t>(piece.size()), doc_->charFormats.intern(cf)});
    }
    text.push_back(mark);
    uint32_t markFormat = pieces.empty() ? doc_->charFormats.intern(chars()) : runs.back().format;
    runs.push_back({1, markFormat});
    story.appendParagraph(std::move(text), std::move(runs), doc_->paraFormats.intern(pf),
                          mark == kSectionBreak);
  }
  void paragraph(Story &story, const std::u16string &text, const ParaFormat &pf = {},
                 char16_t mark = kParagraphMark) {
    paragraph(story, {{text, chars()}}, pf, mark);
  }
  void paragraph(const std::u16string &text, const ParaFormat &pf = {},
                 char16_t mark = kParagraphMark) {
    paragraph(doc_->main(), text, pf, mark);
  }

  // An empty header or footer story, to be filled with paragraph().
  std::shared_ptr<Story> story(StoryKind kind) {
    auto s = doc_->newStory(kind);
    s->clear();
    return s;
  }

private:
  std::unique_ptr<DocumentModel> doc_;
};

// The paragraphs of a story without their marks, as UTF-8.
inline std::vector<std::string> Paragraphs(const Story &story) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < story.paragraphCount(); ++i) {
    std::u16string t = story.paragraphText(i);
    if (!t.empty())
      t.pop_back();
    out.push_back(Utf8(t));
  }
  return out;
}

// A valid PNG of width x height pixels, all of one colour.
inline std::string SolidPng(uint32_t width, uint32_t height, uint32_t rgb = 0xFF0000) {
  auto be32 = [](std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((v >> shift) & 0xFF));
  };
  auto chunk = [&](std::string &out, const char *type, const std::string &data) {
    be32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()),
                                          static_cast<uInt>(body.size()))));
  };
  std::string header;
  be32(header, width);
  be32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
  std::string raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back('\0');
    for (uint32_t x = 0; x < width; ++x) {
      raw.push_back(static_cast<char>(rgb >> 16));
      raw.push_back(static_cast<char>(rgb >> 8));
      raw.push_back(static_cast<char>(rgb));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef *>(packed.data()), &size,
           reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

} // namespace wordproc::testing
