#include "wordproc/om/sections.h"

#include <cmath>
#include <optional>

#include "wordproc/om/detail/state.h"
#include "wordproc/om/range.h"
#include "wordproc/om/shapes.h"

namespace wordproc::om {

using detail::CheckRange;
using detail::SectionSpan;

namespace {

constexpr double kMaxLength = 1584.0;  // 22 inches
constexpr double kMinPage = 7.2;       // 0.1 inch
constexpr int32_t kMinTextTwips = 720; // the text area keeps at least half an inch

std::vector<wordproc::Section> &AllSections(const SectionSpan &s) {
  if (!s.doc)
    throw AutomationError("The object is not connected to a document");
  return s.doc->doc().sections;
}

// The sections of the span, checked.
std::pair<int32_t, int32_t> Bounds(const SectionSpan &s) {
  auto &all = AllSections(s);
  int32_t n = static_cast<int32_t>(all.size());
  int32_t last = s.last < 0 ? n - 1 : s.last;
  if (s.first < 0 || s.first > last || last >= n)
    throw AutomationError("The section no longer exists");
  return {s.first, last};
}

template <typename T, typename Get> std::optional<T> Uniform(const SectionSpan &s, Get get) {
  auto [a, b] = Bounds(s);
  auto &all = AllSections(s);
  std::optional<T> value;
  for (int32_t i = a; i <= b; ++i) {
    T v = get(all[i].format);
    if (!value)
      value = v;
    else if (!(*value == v))
      return std::nullopt;
  }
  return value;
}

// Applies a change to every section of the span, all or none: a change that leaves
// any section without room for text is refused before anything is changed.
void Change(const SectionSpan &s, const std::function<void(SectionFormat &)> &change) {
  auto [a, b] = Bounds(s);
  auto &all = AllSections(s);
  struct Area {
    int32_t width, height, column;
  };
  auto area = [](const SectionFormat &f) {
    int32_t gutterW = f.gutterPos == wdGutterPosTop ? 0 : f.gutter;
    int32_t gutterH = f.gutterPos == wdGutterPosTop ? f.gutter : 0;
    Area r;
    r.width = f.pageWidth - f.leftMargin - f.rightMargin - gutterW;
    r.height = f.pageHeight - std::abs(f.topMargin) - std::abs(f.bottomMargin) - gutterH;
    int32_t n = std::max<int32_t>(1, f.columns.count);
    r.column = (r.width - f.columns.spacing * (n - 1)) / n;
    return r;
  };
  std::vector<SectionFormat> changed;
  for (int32_t i = a; i <= b; ++i) {
    SectionFormat f = all[i].format;
    change(f);
    // Only a change that shrinks the text area below the minimum is refused, so a
    // document that came with odd measurements can still be set right.
    Area before = area(all[i].format), after = area(f);
    if ((after.width < kMinTextTwips && after.width < before.width) ||
        (after.height < kMinTextTwips && after.height < before.height))
      throw AutomationError("The margins, gutter or page size leave no room for text");
    if (after.column < kMinTextTwips && after.column < before.column)
      throw AutomationError("The columns do not fit the text width");
    changed.push_back(f);
  }
  for (int32_t i = a; i <= b; ++i)
    all[i].format = changed[i - a];
}

float Points(const std::optional<int32_t> &twips) {
  return twips ? detail::ToPoints(*twips) : static_cast<float>(wdUndefined);
}
int32_t Value(const std::optional<int32_t> &v) { return v ? *v : wdUndefined; }
int32_t Tri(const std::optional<bool> &v) { return v ? detail::FromBool(*v) : wdUndefined; }

#define QM_SECTION_GET(Type, expr)                                                                 \
  Uniform<Type>(s_, [](const SectionFormat &f) { return static_cast<Type>(expr); })

void SetLength(const SectionSpan &s, const char *what, float points, double lo,
               int32_t SectionFormat::*member) {
  CheckRange(what, points, lo, kMaxLength);
  int32_t twips = detail::ToTwips(points);
  Change(s, [&](SectionFormat &f) { f.*member = twips; });
}

} // namespace

// ---- PageSetup -----------------------------------------------------------------------

int32_t PageSetup::Orientation() const { return Value(QM_SECTION_GET(int32_t, f.orientation)); }

void PageSetup::Orientation(int32_t value) {
  CheckRange("PageSetup.Orientation", value, 0, 1);
  Change(s_, [&](SectionFormat &f) {
    if (f.orientation == value)
      return;
    f.orientation = static_cast<int8_t>(value);
    std::swap(f.pageWidth, f.pageHeight);
  });
}

float PageSetup::TopMargin() const { return Points(QM_SECTION_GET(int32_t, f.topMargin)); }
void PageSetup::TopMargin(float points) {
  SetLength(s_, "PageSetup.TopMargin", points, -kMaxLength, &SectionFormat::topMargin);
}
float PageSetup::BottomMargin() const { return Points(QM_SECTION_GET(int32_t, f.bottomMargin)); }
void PageSetup::BottomMargin(float points) {
  SetLength(s_, "PageSetup.BottomMargin", points, -kMaxLength, &SectionFormat::bottomMargin);
}
float PageSetup::LeftMargin() const { return Points(QM_SECTION_GET(int32_t, f.leftMargin)); }
void PageSetup::LeftMargin(float points) {
  SetLength(s_, "PageSetup.LeftMargin", points, 0, &SectionFormat::leftMargin);
}
float PageSetup::RightMargin() const { return Points(QM_SECTION_GET(int32_t, f.rightMargin)); }
void PageSetup::RightMargin(float points) {
  SetLength(s_, "PageSetup.RightMargin", points, 0, &SectionFormat::rightMargin);
}
float PageSetup::Gutter() const { return Points(QM_SECTION_GET(int32_t, f.gutter)); }
void PageSetup::Gutter(float points) {
  SetLength(s_, "PageSetup.Gutter", points, 0, &SectionFormat::gutter);
}
float PageSetup::HeaderDistance() const {
  return Points(QM_SECTION_GET(int32_t, f.headerDistance));
}
void PageSetup::HeaderDistance(float points) {
  SetLength(s_, "PageSetup.HeaderDistance", points, 0, &SectionFormat::headerDistance);
}
float PageSetup::FooterDistance() const {
  return Points(QM_SECTION_GET(int32_t, f.footerDistance));
}
void PageSetup::FooterDistance(float points) {
  SetLength(s_, "PageSetup.FooterDistance", points, 0, &SectionFormat::footerDistance);
}
float PageSetup::PageWidth() const { return Points(QM_SECTION_GET(int32_t, f.pageWidth)); }
void PageSetup::PageWidth(float points) {
  SetLength(s_, "PageSetup.PageWidth", points, kMinPage, &SectionFormat::pageWidth);
}
float PageSetup::PageHeight() const { return Points(QM_SECTION_GET(int32_t, f.pageHeight)); }
void PageSetup::PageHeight(float points) {
  SetLength(s_, "PageSetup.PageHeight", points, kMinPage, &SectionFormat::pageHeight);
}

int32_t PageSetup::GutterPos() const { return Value(QM_SECTION_GET(int32_t, f.gutterPos)); }
void PageSetup::GutterPos(int32_t value) {
  CheckRange("PageSetup.GutterPos", value, 0, 2);
  Change(s_, [&](SectionFormat &f) { f.gutterPos = static_cast<int8_t>(value); });
}

int32_t PageSetup::LayoutMode() const { return Value(QM_SECTION_GET(int32_t, f.layoutMode)); }
void PageSetup::LayoutMode(int32_t value) {
  CheckRange("PageSetup.LayoutMode", value, 0, 3);
  Change(s_, [&](SectionFormat &f) { f.layoutMode = static_cast<int8_t>(value); });
}

int32_t PageSetup::OddAndEvenPagesHeaderFooter() const {
  Bounds(s_);
  return detail::FromBool(s_.doc->doc().oddAndEvenPagesHeaderFooter);
}
void PageSetup::OddAndEvenPagesHeaderFooter(int32_t value) {
  Bounds(s_);
  s_.doc->doc().oddAndEvenPagesHeaderFooter =
      detail::ToBool(value, s_.doc->doc().oddAndEvenPagesHeaderFooter);
}

int32_t PageSetup::DifferentFirstPageHeaderFooter() const {
  return Tri(QM_SECTION_GET(bool, f.differentFirstPage));
}
void PageSetup::DifferentFirstPageHeaderFooter(int32_t value) {
  Change(s_, [&](SectionFormat &f) {
    f.differentFirstPage = detail::ToBool(value, f.differentFirstPage);
  });
}

int32_t PageSetup::SectionStart() const { return Value(QM_SECTION_GET(int32_t, f.start)); }
void PageSetup::SectionStart(int32_t value) {
  CheckRange("PageSetup.SectionStart", value, 0, 4);
  Change(s_, [&](SectionFormat &f) { f.start = static_cast<int8_t>(value); });
}

// ---- TextColumns -----------------------------------------------------------------------

void TextColumns::SetCount(int32_t numColumns) {
  CheckRange("TextColumns.SetCount", numColumns, 1, 45);
  Change(s_, [&](SectionFormat &f) {
    f.columns.count = static_cast<int16_t>(numColumns);
    f.columns.evenlySpaced = true;
  });
}

int32_t TextColumns::Count() const { return Value(QM_SECTION_GET(int32_t, f.columns.count)); }

int32_t TextColumns::EvenlySpaced() const {
  return Tri(QM_SECTION_GET(bool, f.columns.evenlySpaced));
}
void TextColumns::EvenlySpaced(int32_t value) {
  Change(s_, [&](SectionFormat &f) {
    f.columns.evenlySpaced = detail::ToBool(value, f.columns.evenlySpaced);
  });
}

int32_t TextColumns::LineBetween() const {
  return Tri(QM_SECTION_GET(bool, f.columns.lineBetween));
}
void TextColumns::LineBetween(int32_t value) {
  Change(s_, [&](SectionFormat &f) {
    f.columns.lineBetween = detail::ToBool(value, f.columns.lineBetween);
  });
}

float TextColumns::Spacing() const { return Points(QM_SECTION_GET(int32_t, f.columns.spacing)); }
void TextColumns::Spacing(float points) {
  CheckRange("TextColumns.Spacing", points, 0, kMaxLength);
  int32_t twips = detail::ToTwips(points);
  Change(s_, [&](SectionFormat &f) { f.columns.spacing = twips; });
}

// ---- PageNumbers -----------------------------------------------------------------------

#define QM_PAGENUM_GET(Type, member)                                                               \
  Uniform<Type>(s_, [](const SectionFormat &f) { return static_cast<Type>(f.pageNumbers.member); })
#define QM_PAGENUM_SET(expr) Change(s_, [&](SectionFormat &f) { expr; })

int32_t PageNumbers::NumberStyle() const { return Value(QM_PAGENUM_GET(int32_t, numberStyle)); }
void PageNumbers::NumberStyle(int32_t value) {
  CheckRange("PageNumbers.NumberStyle", value, 0, 63);
  QM_PAGENUM_SET(f.pageNumbers.numberStyle = value);
}
int32_t PageNumbers::HeadingLevelForChapter() const {
  return Value(QM_PAGENUM_GET(int32_t, headingLevelForChapter));
}
void PageNumbers::HeadingLevelForChapter(int32_t value) {
  CheckRange("PageNumbers.HeadingLevelForChapter", value, 0, 8);
  QM_PAGENUM_SET(f.pageNumbers.headingLevelForChapter = value);
}
bool PageNumbers::IncludeChapterNumber() const {
  auto v = QM_PAGENUM_GET(bool, includeChapterNumber);
  return v && *v;
}
void PageNumbers::IncludeChapterNumber(bool value) {
  QM_PAGENUM_SET(f.pageNumbers.includeChapterNumber = value);
}
int32_t PageNumbers::ChapterPageSeparator() const {
  return Value(QM_PAGENUM_GET(int32_t, chapterPageSeparator));
}
void PageNumbers::ChapterPageSeparator(int32_t value) {
  CheckRange("PageNumbers.ChapterPageSeparator", value, 0, 4);
  QM_PAGENUM_SET(f.pageNumbers.chapterPageSeparator = value);
}
bool PageNumbers::RestartNumberingAtSection() const {
  auto v = QM_PAGENUM_GET(bool, restartNumbering);
  return v && *v;
}
void PageNumbers::RestartNumberingAtSection(bool value) {
  QM_PAGENUM_SET(f.pageNumbers.restartNumbering = value);
}
int32_t PageNumbers::StartingNumber() const {
  return Value(QM_PAGENUM_GET(int32_t, startingNumber));
}
void PageNumbers::StartingNumber(int32_t value) {
  CheckRange("PageNumbers.StartingNumber", value, 0, 32767);
  QM_PAGENUM_SET(f.pageNumbers.startingNumber = value);
}

// ---- headers and footers -------------------------------------------------------------

HeaderFooter HeadersFooters::Item(int32_t index) const {
  CheckRange("HeadersFooters index", index, 1, 3);
  return HeaderFooter(doc_, section_, header_, index);
}

namespace {
std::shared_ptr<Story> &Slot(wordproc::Section &s, bool header, int32_t index) {
  switch (index) {
  case wdHeaderFooterFirstPage:
    return header ? s.firstHeader : s.firstFooter;
  case wdHeaderFooterEvenPages:
    return header ? s.evenHeader : s.evenFooter;
  default:
    return header ? s.header : s.footer;
  }
}

StoryKind KindOf(bool header, int32_t index) {
  switch (index) {
  case wdHeaderFooterFirstPage:
    return header ? StoryKind::FirstHeader : StoryKind::FirstFooter;
  case wdHeaderFooterEvenPages:
    return header ? StoryKind::EvenHeader : StoryKind::EvenFooter;
  default:
    return header ? StoryKind::Header : StoryKind::Footer;
  }
}
} // namespace

std::shared_ptr<Story> HeaderFooter::story() const {
  if (!doc_)
    throw AutomationError("The object is not connected to a document");
  DocumentModel &m = doc_->doc();
  if (section_ < 0 || section_ >= static_cast<int32_t>(m.sections.size()))
    throw AutomationError("The section no longer exists");
  std::shared_ptr<Story> &slot = Slot(m.sections[section_], header_, index_);
  if (!slot)
    slot = m.newStory(KindOf(header_, index_));
  return slot;
}

Range HeaderFooter::Range() const {
  auto s = story();
  return om::Range(detail::TextTarget{doc_, s, s->track(0, s->length())});
}

om::Shapes HeaderFooter::Shapes() const { return om::Shapes(doc_, story()); }

om::PageNumbers HeaderFooter::PageNumbers() const {
  return om::PageNumbers(SectionSpan{doc_, section_, section_});
}

bool HeaderFooter::Exists() const {
  if (!doc_)
    throw AutomationError("The object is not connected to a document");
  DocumentModel &m = doc_->doc();
  if (section_ < 0 || section_ >= static_cast<int32_t>(m.sections.size()))
    throw AutomationError("The section no longer exists");
  return index_ == wdHeaderFooterPrimary || Slot(m.sections[section_], header_, index_) != nullptr;
}

void HeaderFooter::Exists(bool value) {
  if (value) {
    story();
  } else if (index_ != wdHeaderFooterPrimary) {
    Slot(doc_->doc().sections.at(section_), header_, index_).reset();
  }
}

// ---- Section, Sections --------------------------------------------------------------

om::Range Section::Range() const {
  if (!doc_)
    throw AutomationError("The object is not connected to a document");
  auto story = doc_->mainStory();
  ParagraphSpan span = story->sectionBounds(index_);
  return om::Range(detail::TextTarget{doc_, story, story->track(span.start, span.end)});
}

om::PageSetup Section::PageSetup() const {
  return om::PageSetup(SectionSpan{doc_, index_, index_});
}

int32_t Sections::Count() const {
  auto [a, b] = Bounds(s_);
  return b - a + 1;
}

Section Sections::Item(int32_t index) const {
  auto [a, b] = Bounds(s_);
  if (index < 1 || index > b - a + 1)
    throw AutomationError("The requested section " + std::to_string(index) + " does not exist");
  return Section(s_.doc, a + index - 1);
}

} // namespace wordproc::om
