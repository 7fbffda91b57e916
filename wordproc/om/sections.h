#pragma once
// Sections, page setup, columns, headers and footers, page numbers.
#include <cstdint>
#include <memory>
#include <string>

#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om {

class Range;
class Shapes;

namespace detail {
// Sections first..last (0-based) of a document.
struct SectionSpan {
  std::shared_ptr<DocState> doc;
  int32_t first = 0;
  int32_t last = 0;
};
} // namespace detail

class TextColumns {
public:
  explicit TextColumns(detail::SectionSpan span) : s_(std::move(span)) {}
  void SetCount(int32_t numColumns); // evenly spaced columns
  int32_t Count() const;
  int32_t EvenlySpaced() const;
  void EvenlySpaced(int32_t value);
  int32_t LineBetween() const;
  void LineBetween(int32_t value);
  float Spacing() const; // points
  void Spacing(float points);

private:
  detail::SectionSpan s_;
};

// Setting a property sets it on every section of the span; reading answers
// wdUndefined when the sections differ.
class PageSetup {
public:
  explicit PageSetup(detail::SectionSpan span) : s_(std::move(span)) {}
  int32_t Orientation() const;
  void Orientation(int32_t value); // a change swaps page width and height
  float TopMargin() const;
  void TopMargin(float points);
  float BottomMargin() const;
  void BottomMargin(float points);
  float LeftMargin() const;
  void LeftMargin(float points);
  float RightMargin() const;
  void RightMargin(float points);
  float Gutter() const;
  void Gutter(float points);
  int32_t GutterPos() const;
  void GutterPos(int32_t value);
  float HeaderDistance() const;
  void HeaderDistance(float points);
  float FooterDistance() const;
  void FooterDistance(float points);
  float PageWidth() const;
  void PageWidth(float points); // 0.1 in to 22 in
  float PageHeight() const;
  void PageHeight(float points);
  int32_t LayoutMode() const;
  void LayoutMode(int32_t value);
  int32_t OddAndEvenPagesHeaderFooter() const; // a document setting
  void OddAndEvenPagesHeaderFooter(int32_t value);
  int32_t DifferentFirstPageHeaderFooter() const;
  void DifferentFirstPageHeaderFooter(int32_t value);
  int32_t SectionStart() const;
  void SectionStart(int32_t value);
  om::TextColumns TextColumns() const { return om::TextColumns(s_); }

private:
  detail::SectionSpan s_;
};

class PageNumbers {
public:
  explicit PageNumbers(detail::SectionSpan span) : s_(std::move(span)) {}
  int32_t NumberStyle() const;
  void NumberStyle(int32_t value);
  int32_t HeadingLevelForChapter() const;
  void HeadingLevelForChapter(int32_t value);
  bool IncludeChapterNumber() const;
  void IncludeChapterNumber(bool value);
  int32_t ChapterPageSeparator() const;
  void ChapterPageSeparator(int32_t value);
  bool RestartNumberingAtSection() const;
  void RestartNumberingAtSection(bool value);
  int32_t StartingNumber() const;
  void StartingNumber(int32_t value);

private:
  detail::SectionSpan s_;
};

class HeaderFooter {
public:
  // index: wdHeaderFooterPrimary, FirstPage or EvenPages.
  HeaderFooter(std::shared_ptr<detail::DocState> doc, int32_t section, bool header, int32_t index)
      : doc_(std::move(doc)), section_(section), header_(header), index_(index) {}
  om::Range Range() const;
  om::Shapes Shapes() const;
  om::PageNumbers PageNumbers() const;
  bool IsHeader() const { return header_; }
  int32_t Index() const { return index_; }
  bool Exists() const;
  void Exists(bool value);
  // The story, created on first use as Word does.
  std::shared_ptr<Story> story() const;

private:
  std::shared_ptr<detail::DocState> doc_;
  int32_t section_;
  bool header_;
  int32_t index_;
};

class HeadersFooters {
public:
  HeadersFooters(std::shared_ptr<detail::DocState> doc, int32_t section, bool header)
      : doc_(std::move(doc)), section_(section), header_(header) {}
  int32_t Count() const { return 3; }
  HeaderFooter Item(int32_t index) const;

private:
  std::shared_ptr<detail::DocState> doc_;
  int32_t section_;
  bool header_;
};

class Section {
public:
  Section(std::shared_ptr<detail::DocState> doc, int32_t index)
      : doc_(std::move(doc)), index_(index) {}
  om::Range Range() const;
  om::PageSetup PageSetup() const;
  HeadersFooters Headers() const { return HeadersFooters(doc_, index_, true); }
  HeaderFooter Headers(int32_t index) const { return Headers().Item(index); }
  HeadersFooters Footers() const { return HeadersFooters(doc_, index_, false); }
  HeaderFooter Footers(int32_t index) const { return Footers().Item(index); }
  int32_t Index() const { return index_ + 1; }

private:
  std::shared_ptr<detail::DocState> doc_;
  int32_t index_; // 0-based
};

class Sections {
public:
  explicit Sections(detail::SectionSpan span) : s_(std::move(span)) {}
  int32_t Count() const;
  Section Item(int32_t index) const; // 1-based within the span
  Section First() const { return Item(1); }
  Section Last() const { return Item(Count()); }
  om::PageSetup PageSetup() const { return om::PageSetup(s_); }

private:
  detail::SectionSpan s_;
};

} // namespace wordproc::om
