#include "wordproc/om/range.h"

#include <algorithm>

#include "wordproc/formats/registry.h"
#include "wordproc/om/detail/state.h"
#include "wordproc/om/fields.h"
#include "wordproc/om/find.h"
#include "wordproc/om/font.h"
#include "wordproc/om/paragraphs.h"
#include "wordproc/om/sections.h"
#include "wordproc/om/shapes.h"
#include "wordproc/om/tables.h"

namespace wordproc::om {

using detail::TextTarget;

namespace {

void CheckPosition(int32_t value) {
  if (value < 0)
    throw AutomationError("A position cannot be negative (" + std::to_string(value) + ")");
}

bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         c == u'_' || (c >= 0xC0 && c < 0x2E80);
}

// End of the word that starts at cp (a run of word characters and the spaces after
// it; any other character is a word of its own), as Word's wdWord unit.
int32_t WordEnd(const Story &s, int32_t cp, int32_t limit) {
  if (cp >= limit)
    return cp;
  int32_t i = cp;
  if (IsWordChar(s.at(i))) {
    while (i < limit && IsWordChar(s.at(i)))
      ++i;
  } else {
    ++i;
  }
  while (i < limit && s.at(i) == u' ')
    ++i;
  return i;
}

int32_t WordStart(const Story &s, int32_t cp) {
  if (cp <= 0)
    return 0;
  int32_t i = cp;
  while (i > 0 && s.at(i - 1) == u' ')
    --i;
  if (i > 0 && IsWordChar(s.at(i - 1))) {
    while (i > 0 && IsWordChar(s.at(i - 1)))
      --i;
  } else if (i > 0) {
    --i;
  }
  return i;
}

} // namespace

namespace detail {

// Deletes like Range.Delete / Selection.Delete; updates the span to the deletion
// point. Returns the units deleted.
int32_t DeleteUnits(const TextTarget &t, int32_t unit, int32_t count) {
  Story &s = t.text();
  if (unit != wdCharacter && unit != wdWord)
    throw AutomationError("Delete takes the units wdCharacter or wdWord, not " +
                          std::to_string(unit));
  int32_t a = t.start(), b = t.end();
  if (a != b) {
    int32_t removed = DeleteText(s, a, b);
    t.range->start = t.range->end = a;
    return removed > 0 ? (unit == wdCharacter ? removed : 1) : 0;
  }
  if (count == 0)
    return 0;
  int32_t limit = s.length() - 1; // the final mark stays
  int32_t from = a, to = a, units = 0;
  if (count > 0) {
    for (; units < count && to < limit; ++units)
      to = unit == wdCharacter ? to + 1 : WordEnd(s, to, limit);
  } else {
    for (; units < -count && from > 0; ++units)
      from = unit == wdCharacter ? from - 1 : WordStart(s, from);
  }
  if (to <= from)
    return 0;
  int32_t removed = DeleteText(s, from, to);
  t.range->start = t.range->end = from;
  if (removed == 0)
    return 0;
  return unit == wdCharacter ? removed : units;
}

void InsertBreakAt(const TextTarget &t, int32_t type) {
  Story &s = t.text();
  switch (type) {
  case wdPageBreak:
  case wdLineBreak:
  case wdColumnBreak: {
    // The break replaces the range; the range ends up just after it.
    char16_t c = type == wdPageBreak   ? kSectionBreak
                 : type == wdLineBreak ? kLineBreak
                                       : char16_t(0x0E);
    auto [a, b] = WriteText(s, t.start(), t.end(), std::u16string(1, c));
    t.range->start = t.range->end = b;
    return;
  }
  case wdSectionBreakNextPage:
  case wdSectionBreakContinuous:
  case wdSectionBreakEvenPage:
  case wdSectionBreakOddPage: {
    if (s.kind() != StoryKind::Main)
      throw AutomationError("A section break can only go into the main text");
    // Inserted just before the range, which stays after it.
    int32_t section = s.insertSectionBreak(t.start());
    int8_t start = type == wdSectionBreakContinuous ? kSectionContinuous
                   : type == wdSectionBreakEvenPage ? kSectionEvenPage
                   : type == wdSectionBreakOddPage  ? kSectionOddPage
                                                    : kSectionNewPage;
    DocumentModel &m = t.model();
    if (section >= 0 && section < static_cast<int32_t>(m.sections.size()))
      m.sections[section].format.start = start;
    return;
  }
  default:
    throw AutomationError("The break type " + std::to_string(type) + " is not supported");
  }
}

void InsertFileAt(const TextTarget &t, const std::string &fileName) {
  DocState &d = *t.doc;
  auto app = d.app.lock();
  std::string path = app ? app->resolve(fileName) : fileName;
  std::unique_ptr<DocumentModel> src = ReadDocumentFile(path);
  Story &s = t.text();
  int32_t a = t.start();
  DeleteText(s, a, t.end());
  auto [from, to] = InsertDocument(d, s, a, *src);
  t.range->start = from;
  t.range->end = to;
}

} // namespace detail

int32_t Range::Start() const { return t_.start(); }

void Range::Start(int32_t value) {
  CheckPosition(value);
  int32_t len = t_.text().length();
  value = std::min(value, len);
  t_.range->start = value;
  if (t_.range->end < value)
    t_.range->end = value;
}

int32_t Range::End() const { return t_.end(); }

void Range::End(int32_t value) {
  CheckPosition(value);
  int32_t len = t_.text().length();
  value = std::min(value, len);
  t_.range->end = value;
  if (t_.range->start > value)
    t_.range->start = value;
}

void Range::SetRange(int32_t start, int32_t end) {
  CheckPosition(start);
  CheckPosition(end);
  if (start > end)
    std::swap(start, end);
  int32_t len = t_.text().length();
  t_.range->start = std::min(start, len);
  t_.range->end = std::min(end, len);
}

int32_t Range::StoryType() const { return t_.doc->storyType(t_.text()); }
int32_t Range::StoryLength() const { return t_.text().length(); }

std::u16string Range::Text() const { return t_.text().text(t_.start(), t_.end()); }

void Range::Text(std::u16string_view text) {
  auto [a, b] = detail::WriteText(t_.text(), t_.start(), t_.end(), text);
  t_.range->start = a;
  t_.range->end = b;
}

void Range::InsertBefore(std::u16string_view text) {
  Story &s = t_.text();
  std::u16string t = detail::NormalizeNewlines(text);
  if (t.empty())
    return;
  int32_t a = t_.start(), b = t_.end();
  s.replace(a, a, t);
  t_.range->start = a;
  t_.range->end = b + static_cast<int32_t>(t.size());
}

void Range::InsertAfter(std::u16string_view text) {
  Story &s = t_.text();
  std::u16string t = detail::NormalizeNewlines(text);
  if (t.empty())
    return;
  int32_t a = t_.start(), b = t_.end();
  int32_t len = s.length();
  if (b == len) {
    // After the story's final mark: the text becomes a new last paragraph.
    s.replace(len - 1, len - 1, u"\r" + t);
    t_.range->start = a;
    t_.range->end = s.length();
    return;
  }
  s.replace(b, b, t);
  t_.range->start = a;
  t_.range->end = b + static_cast<int32_t>(t.size());
}

void Range::InsertParagraphAfter() { InsertAfter(u"\r"); }

int32_t Range::Delete(int32_t unit, int32_t count) { return detail::DeleteUnits(t_, unit, count); }

void Range::InsertBreak(int32_t type) { detail::InsertBreakAt(t_, type); }

void Range::InsertFile(const std::string &fileName) { detail::InsertFileAt(t_, fileName); }

void Range::Collapse(int32_t direction) {
  int32_t a = t_.start(), b = t_.end();
  if (direction == wdCollapseEnd) {
    int32_t len = t_.text().length();
    if (b == len && len > 0)
      b = len - 1; // not after the final mark
    t_.range->start = t_.range->end = b;
  } else if (direction == wdCollapseStart) {
    t_.range->start = t_.range->end = a;
  } else {
    throw AutomationError("Collapse takes wdCollapseStart or wdCollapseEnd");
  }
}

void Range::Select() const { t_.doc->select(t_.story, t_.start(), t_.end()); }

Range Range::Duplicate() const { return Range(t_.span(t_.start(), t_.end())); }

bool Range::InRange(const Range &other) const {
  return t_.story == other.t_.story && other.Start() <= Start() && End() <= other.End();
}

om::Font Range::Font() const { return om::Font(t_); }
om::ParagraphFormat Range::ParagraphFormat() const { return om::ParagraphFormat(t_); }
om::Paragraphs Range::Paragraphs() const { return om::Paragraphs(t_); }
om::Characters Range::Characters() const { return om::Characters(t_); }
om::Tables Range::Tables() const { return om::Tables(t_); }
om::InlineShapes Range::InlineShapes() const { return om::InlineShapes(t_); }
om::Fields Range::Fields() const { return om::Fields(t_); }
om::ListFormat Range::ListFormat() const { return om::ListFormat(t_); }

om::Sections Range::Sections() const {
  Story &s = t_.text();
  detail::SectionSpan span{t_.doc, 0, 0};
  if (s.kind() == StoryKind::Main) {
    int32_t a = t_.start(), b = t_.end();
    span.first = s.sectionIndexAt(a);
    span.last = b > a ? s.sectionIndexAt(b - 1) : span.first;
  } else {
    span.first = span.last = t_.doc->sectionOf(s);
  }
  return om::Sections(span);
}

om::ShapeRange Range::ShapeRange() const {
  Story &s = t_.text();
  auto [first, last] = t_.paragraphIndexes();
  int32_t from = s.paragraph(first).start, to = s.paragraph(last).end;
  detail::ShapeSet set{t_.doc, t_.story, {}};
  for (auto &shape : s.shapes)
    if (shape.anchor >= from && shape.anchor < to)
      set.names.push_back(shape.name);
  return om::ShapeRange(set);
}

om::Find Range::Find() const {
  if (!find_)
    find_ = std::make_shared<detail::FindSettings>();
  return om::Find(t_, find_, false);
}

int32_t Range::Bold() const { return Font().Bold(); }
void Range::Bold(int32_t value) { Font().Bold(value); }
int32_t Range::Italic() const { return Font().Italic(); }
void Range::Italic(int32_t value) { Font().Italic(value); }

int32_t Characters::Count() const { return t_.end() - t_.start(); }

Range Characters::Item(int32_t index) const {
  int32_t a = t_.start(), n = t_.end() - a;
  if (index < 1 || index > n)
    throw AutomationError("The requested character " + std::to_string(index) + " does not exist");
  return Range(t_.span(a + index - 1, a + index));
}

Range Characters::First() const { return Item(1); }
Range Characters::Last() const { return Item(Count()); }

} // namespace wordproc::om
