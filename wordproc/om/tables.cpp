#include "wordproc/om/tables.h"

#include "wordproc/om/detail/state.h"
#include "wordproc/om/range.h"

namespace wordproc::om {

using detail::TextTarget;

namespace {

bool InTable(const Story &s, int32_t index) { return s.paraFormat(index).tableDepth > 0; }

// Paragraph index spans [first, last] of the tables that overlap paragraphs a..b.
std::vector<std::pair<int32_t, int32_t>> TablesOverlapping(const Story &s, int32_t a, int32_t b) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t count = s.paragraphCount();
  for (int32_t i = a; i <= b; ++i) {
    if (!InTable(s, i))
      continue;
    int32_t first = i;
    while (first > 0 && InTable(s, first - 1))
      --first;
    int32_t last = i;
    while (last + 1 < count && InTable(s, last + 1))
      ++last;
    out.push_back({first, last});
    i = last;
  }
  return out;
}

} // namespace

int32_t Tables::Count() const {
  auto [a, b] = t_.paragraphIndexes();
  return static_cast<int32_t>(TablesOverlapping(t_.text(), a, b).size());
}

Table Tables::Item(int32_t index) const {
  auto [a, b] = t_.paragraphIndexes();
  Story &s = t_.text();
  auto tables = TablesOverlapping(s, a, b);
  if (index < 1 || index > static_cast<int32_t>(tables.size()))
    throw AutomationError("The requested table " + std::to_string(index) + " does not exist");
  auto [first, last] = tables[index - 1];
  return Table(t_.span(s.paragraph(first).start, s.paragraph(last).end));
}

om::Range Table::Range() const { return om::Range(t_.span(t_.start(), t_.end())); }

int32_t Rows::Count() const {
  auto [a, b] = t_.paragraphIndexes();
  Story &s = t_.text();
  int32_t rows = 0;
  for (int32_t i = a; i <= b; ++i)
    if (s.paraFormat(i).rowEnd)
      ++rows;
  return rows;
}

// ---- inline pictures ---------------------------------------------------------------

namespace {

std::vector<int32_t> PicturePositions(const TextTarget &t) {
  Story &s = t.text();
  DocumentModel &m = t.model();
  std::vector<int32_t> out;
  int32_t a = t.start();
  std::u16string text = s.text(a, t.end());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kPictureChar)
      continue;
    int32_t cp = a + static_cast<int32_t>(i);
    if (m.charFormats[s.charFormatAt(cp)].picture != kNoPicture)
      out.push_back(cp);
  }
  return out;
}

} // namespace

int32_t InlineShapes::Count() const { return static_cast<int32_t>(PicturePositions(t_).size()); }

InlineShape InlineShapes::Item(int32_t index) const {
  auto positions = PicturePositions(t_);
  if (index < 1 || index > static_cast<int32_t>(positions.size()))
    throw AutomationError("The requested inline picture " + std::to_string(index) +
                          " does not exist");
  int32_t cp = positions[index - 1];
  return InlineShape(t_.span(cp, cp + 1));
}

uint32_t InlineShape::pictureIndex() const {
  DocumentModel &m = t_.model();
  Story &s = t_.text();
  int32_t cp = t_.start();
  uint32_t picture = cp < s.length() && s.at(cp) == kPictureChar
                         ? m.charFormats[s.charFormatAt(cp)].picture
                         : kNoPicture;
  if (picture == kNoPicture || picture >= m.pictures.size())
    throw AutomationError("The inline picture no longer exists");
  return picture;
}

float InlineShape::Width() const {
  return detail::ToPoints(t_.model().pictures[pictureIndex()].widthTwips);
}
float InlineShape::Height() const {
  return detail::ToPoints(t_.model().pictures[pictureIndex()].heightTwips);
}

void InlineShape::Width(float points) {
  detail::CheckRange("InlineShape.Width", points, 0, 1584);
  t_.model().pictures[pictureIndex()].widthTwips = detail::ToTwips(points);
}

void InlineShape::Height(float points) {
  detail::CheckRange("InlineShape.Height", points, 0, 1584);
  t_.model().pictures[pictureIndex()].heightTwips = detail::ToTwips(points);
}

om::Range InlineShape::Range() const { return om::Range(t_.span(t_.start(), t_.end())); }

} // namespace wordproc::om
