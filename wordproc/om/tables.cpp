#include "wordproc/om/tables.h"

#include <cstdint>
#include <vector>

#include "wordproc/om/detail/state.h"
#include "wordproc/om/range.h"

namespace wordproc::om {

using detail::TextTarget;

namespace {

// The first `limit` tables that overlap paragraphs a..b, in order. Each step is a
// look-up in the story's index of table paragraphs, so a range inside a long table
// costs no more than one outside it.
std::vector<TableSpan> TablesOverlapping(const Story &s, int32_t a, int32_t b,
                                         int32_t limit = INT32_MAX) {
  std::vector<TableSpan> out;
  for (auto t = s.tableFrom(a); t && t->first <= b && static_cast<int32_t>(out.size()) < limit;
       t = s.tableFrom(t->last + 1)) {
    out.push_back(*t);
    if (t->last >= b)
      break; // no other table can start in the range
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
  auto tables = TablesOverlapping(s, a, b, index);
  if (index < 1 || index > static_cast<int32_t>(tables.size()))
    throw AutomationError("The requested table " + std::to_string(index) + " does not exist");
  const TableSpan &t = tables[index - 1];
  return Table(t_.span(s.paragraph(t.first).start, s.paragraph(t.last).end));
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
