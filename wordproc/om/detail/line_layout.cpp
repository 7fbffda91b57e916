#include "wordproc/om/detail/line_layout.h"

#include <algorithm>

namespace wordproc::om::detail {

namespace {

bool IsWide(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0xD800 && c <= 0xDBFF);
}

bool IsLatinWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= 0xC0 && c < 0x2E80);
}

// Closing punctuation may hang past the margin (Word's hanging punctuation).
bool MayHang(char16_t c) {
  switch (c) {
  case u'，':
  case u'。':
  case u'、':
  case u'；':
  case u'：':
  case u'？':
  case u'！':
  case u'）':
  case u'」':
  case u'』':
  case u'】':
  case u'》':
  case u'”':
  case u'’':
  case u',':
  case u'.':
    return true;
  }
  return false;
}

constexpr int32_t kDefaultTab = 420; // twips: two characters of 10.5 points

} // namespace

int32_t TextWidth(const SectionFormat &f) {
  int32_t gutter = f.gutterPos == 1 ? 0 : f.gutter;
  int32_t width = f.pageWidth - f.leftMargin - f.rightMargin - gutter;
  int32_t n = std::max<int32_t>(1, f.columns.count);
  if (n > 1)
    width = (width - f.columns.spacing * (n - 1)) / n;
  return std::max(width, 1);
}

std::vector<int32_t> LineStarts(const DocumentModel &doc, const Story &story, int32_t index,
                                const SectionFormat &section) {
  ParagraphSpan p = story.paragraph(index);
  const std::u16string &text = story.paragraphText(index);
  const std::vector<Run> &runs = story.paragraphRuns(index);
  const ParaFormat &pf = story.paraFormat(index);
  int32_t charTwips = doc.defaults.sizeHalfPoints * 10;
  auto indent = [&](int32_t twips, int32_t chars) {
    return chars ? chars * charTwips / 100 : twips;
  };
  int32_t avail = TextWidth(section) - indent(pf.leftIndent, pf.charLeftIndent) -
                  indent(pf.rightIndent, pf.charRightIndent);
  int32_t firstAvail = avail - indent(pf.firstLineIndent, pf.charFirstLineIndent);
  avail = std::max(avail, 1);
  firstAvail = std::max(firstAvail, 1);

  // Width of each character, from the size of its run.
  std::vector<int32_t> width(text.size(), 0);
  {
    size_t i = 0;
    bool inCode = false; // field codes are not shown
    for (const Run &r : runs) {
      int32_t size = doc.charFormats[r.format].sizeHalfPoints * 10; // twips
      for (int32_t k = 0; k < r.length && i < text.size(); ++k, ++i) {
        char16_t c = text[i];
        if (c == kFieldBegin)
          inCode = true;
        if (c == kFieldSeparator || c == kFieldEnd) {
          inCode = false;
          continue;
        }
        if (inCode || c < 0x20 || (c >= 0xDC00 && c <= 0xDFFF))
          continue;
        width[i] = IsWide(c) ? size : size / 2;
      }
    }
  }

  std::vector<int32_t> starts{p.start};
  int32_t lineStart = 0, x = 0, limit = firstAvail;
  int32_t n = static_cast<int32_t>(text.size()) - 1; // the mark takes no room
  for (int32_t i = 0; i < n; ++i) {
    char16_t c = text[i];
    if (c == kLineBreak || c == kSectionBreak || c == 0x0E) {
      if (i + 1 < n) {
        starts.push_back(p.start + i + 1);
        lineStart = i + 1;
        x = 0;
        limit = avail;
      }
      continue;
    }
    int32_t w = c == kTab ? kDefaultTab - x % kDefaultTab : width[i];
    if (x + w <= limit || i == lineStart || MayHang(c)) {
      x += w;
      continue;
    }
    // Break before i; a Latin word moves to the next line whole when it can.
    int32_t brk = i;
    if (IsLatinWordChar(c)) {
      int32_t j = i;
      while (j > lineStart && IsLatinWordChar(text[j - 1]))
        --j;
      if (j > lineStart)
        brk = j;
    }
    starts.push_back(p.start + brk);
    lineStart = brk;
    limit = avail;
    x = 0;
    for (int32_t k = brk; k <= i; ++k)
      x += text[k] == kTab ? kDefaultTab - x % kDefaultTab : width[k];
  }
  return starts;
}

} // namespace wordproc::om::detail
