#include "wordproc/om/selection.h"

#include <algorithm>

#include "wordproc/om/detail/line_layout.h"
#include "wordproc/om/detail/state.h"
#include "wordproc/om/fields.h"
#include "wordproc/om/find.h"
#include "wordproc/om/font.h"
#include "wordproc/om/paragraphs.h"
#include "wordproc/om/range.h"
#include "wordproc/om/sections.h"
#include "wordproc/om/shapes.h"
#include "wordproc/om/tables.h"

namespace wordproc::om {

using detail::DocState;
using detail::TextTarget;

namespace {

DocState &Doc(const std::shared_ptr<DocState> &d) {
  if (!d)
    throw AutomationError("The object is not connected to a document");
  d->doc();
  return *d;
}

const SectionFormat &SectionFor(DocState &d, const Story &s, int32_t cp) {
  DocumentModel &m = d.doc();
  int32_t i = s.kind() == StoryKind::Main ? s.sectionIndexAt(cp) : d.seekSection;
  i = std::clamp<int32_t>(i, 0, static_cast<int32_t>(m.sections.size()) - 1);
  return m.sections.at(static_cast<size_t>(i)).format;
}

std::vector<int32_t> LinesOf(DocState &d, const Story &s, int32_t paragraph) {
  ParagraphSpan p = s.paragraph(paragraph);
  return detail::LineStarts(d.doc(), s, paragraph, SectionFor(d, s, p.start));
}

// The line holding cp: its start and its end (the next line's start, or the
// paragraph's mark for the last line).
std::pair<int32_t, int32_t> LineAt(DocState &d, const Story &s, int32_t cp) {
  ParagraphSpan p = s.paragraphAt(cp);
  auto starts = LinesOf(d, s, p.index);
  auto it = std::upper_bound(starts.begin(), starts.end(), cp);
  int32_t start = *std::prev(it);
  int32_t end = it == starts.end() ? p.end - 1 : *it;
  return {start, end};
}

int32_t ActiveEnd(const DocState &d) { return d.selStartActive ? d.sel->start : d.sel->end; }
int32_t Anchor(const DocState &d) { return d.selStartActive ? d.sel->end : d.sel->start; }

// Moves the active end to pos (wdExtend) or collapses the selection there (wdMove).
void MoveTo(DocState &d, int32_t pos, int32_t extend) {
  if (extend != wdMove && extend != wdExtend)
    throw AutomationError("Extend takes wdMove or wdExtend");
  int32_t len = d.selStory->length();
  pos = std::clamp(pos, 0, len);
  if (extend == wdExtend) {
    int32_t anchor = Anchor(d);
    d.setSelection(std::min(anchor, pos), std::max(anchor, pos), pos < anchor);
  } else {
    pos = std::min(pos, std::max(0, len - 1)); // an insertion point stays before the final mark
    d.setSelection(pos, pos);
  }
}

// Position count lines below (negative: above) pos, at the same offset in the line.
int32_t LineBelow(DocState &d, const Story &s, int32_t pos, int32_t count, int32_t *moved) {
  ParagraphSpan p = s.paragraphAt(pos);
  auto starts = LinesOf(d, s, p.index);
  size_t line =
      static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin() - 1);
  int32_t column = pos - starts[line];
  int32_t para = p.index;
  *moved = 0;
  int32_t step = count > 0 ? 1 : -1;
  for (int32_t k = 0; k < std::abs(count); ++k) {
    if (step > 0) {
      if (line + 1 < starts.size()) {
        ++line;
      } else if (para + 1 < s.paragraphCount()) {
        ++para;
        starts = LinesOf(d, s, para);
        line = 0;
      } else {
        break;
      }
    } else {
      if (line > 0) {
        --line;
      } else if (para > 0) {
        --para;
        starts = LinesOf(d, s, para);
        line = starts.size() - 1;
      } else {
        break;
      }
    }
    ++*moved;
  }
  ParagraphSpan q = s.paragraph(para);
  int32_t lineEnd = line + 1 < starts.size() ? starts[line + 1] : q.end - 1;
  return std::min(starts[line] + column, lineEnd);
}

} // namespace

TextTarget Selection::target() const { return Doc(doc_).selection(); }

int32_t Selection::Start() const { return target().start(); }
void Selection::Start(int32_t value) { om::Range(target()).Start(value); }
int32_t Selection::End() const { return target().end(); }
void Selection::End(int32_t value) { om::Range(target()).End(value); }

void Selection::SetRange(int32_t start, int32_t end) {
  om::Range(target()).SetRange(start, end);
  doc_->selStartActive = false;
  doc_->selShapes.clear();
}

bool Selection::StartIsActive() const { return Doc(doc_).selStartActive; }

int32_t Selection::Type() const {
  DocState &d = Doc(doc_);
  if (!d.selShapes.empty())
    return wdSelectionShape;
  return d.sel->start == d.sel->end ? wdSelectionIP : wdSelectionNormal;
}

int32_t Selection::StoryType() const { return Doc(doc_).storyType(*doc_->selStory); }

std::u16string Selection::Text() const { return om::Range(target()).Text(); }
void Selection::Text(std::u16string_view text) {
  om::Range(target()).Text(text);
  doc_->selStartActive = false;
}

void Selection::TypeText(std::u16string_view text) {
  TextTarget t = target();
  Story &s = t.text();
  int32_t a = t.start();
  detail::DeleteText(s, a, t.end());
  std::u16string typed = detail::NormalizeNewlines(text);
  if (!typed.empty())
    s.replace(a, a, typed);
  doc_->setSelection(a + static_cast<int32_t>(typed.size()),
                     a + static_cast<int32_t>(typed.size()));
}

void Selection::TypeParagraph() { TypeText(u"\r"); }

int32_t Selection::Delete(int32_t unit, int32_t count) {
  DocState &d = Doc(doc_);
  if (!d.selShapes.empty()) {
    ShapeRange().Delete();
    return 1;
  }
  int32_t n = detail::DeleteUnits(target(), unit, count);
  d.selStartActive = false;
  return n;
}

void Selection::InsertBreak(int32_t type) {
  TextTarget t = target();
  // The selection is replaced by the break and ends up after it.
  if (type == wdSectionBreakNextPage || type == wdSectionBreakContinuous ||
      type == wdSectionBreakEvenPage || type == wdSectionBreakOddPage) {
    detail::DeleteText(t.text(), t.start(), t.end());
    t.range->end = t.range->start;
  }
  detail::InsertBreakAt(t, type);
  doc_->setSelection(t.range->end, t.range->end);
}

void Selection::InsertFile(const std::string &fileName) {
  TextTarget t = target();
  detail::InsertFileAt(t, fileName);
  int32_t end = t.range->end;
  doc_->setSelection(end, end);
}

void Selection::InsertAfter(std::u16string_view text) { om::Range(target()).InsertAfter(text); }
void Selection::InsertBefore(std::u16string_view text) { om::Range(target()).InsertBefore(text); }

void Selection::WholeStory() {
  DocState &d = Doc(doc_);
  d.setSelection(0, d.selStory->length());
}

void Selection::Collapse(int32_t direction) {
  om::Range(target()).Collapse(direction);
  doc_->selStartActive = false;
  doc_->selShapes.clear();
}

int32_t Selection::HomeKey(int32_t unit, int32_t extend) {
  DocState &d = Doc(doc_);
  const Story &s = *d.selStory;
  int32_t from = ActiveEnd(d), to = 0;
  switch (unit) {
  case wdStory:
    to = 0;
    break;
  case wdLine:
    to = LineAt(d, s, from).first;
    break;
  case wdParagraph:
    to = s.paragraphAt(from).start;
    break;
  default:
    throw AutomationError("HomeKey takes wdStory or wdLine, not " + std::to_string(unit));
  }
  MoveTo(d, to, extend);
  return std::abs(from - to);
}

int32_t Selection::EndKey(int32_t unit, int32_t extend) {
  DocState &d = Doc(doc_);
  const Story &s = *d.selStory;
  int32_t from = ActiveEnd(d), to = 0;
  switch (unit) {
  case wdStory:
    // Extending takes the final mark along; an insertion point stays before it.
    to = extend == wdExtend ? s.length() : s.length() - 1;
    break;
  case wdLine:
    to = LineAt(d, s, from).second;
    break;
  case wdParagraph:
    to = s.paragraphAt(from).end - 1;
    break;
  default:
    throw AutomationError("EndKey takes wdStory or wdLine, not " + std::to_string(unit));
  }
  MoveTo(d, to, extend);
  return std::abs(to - from);
}

int32_t Selection::MoveDown(int32_t unit, int32_t count, int32_t extend) {
  DocState &d = Doc(doc_);
  const Story &s = *d.selStory;
  if (count < 0)
    return MoveUp(unit, -count, extend);
  int32_t pos = ActiveEnd(d), moved = 0;
  if (unit == wdParagraph) {
    for (; moved < count; ++moved) {
      ParagraphSpan p = s.paragraphAt(pos);
      if (p.index + 1 >= s.paragraphCount()) {
        if (pos < p.end - 1) {
          pos = p.end - 1; // the last paragraph: to its end
          ++moved;
        }
        break;
      }
      pos = p.end;
    }
  } else if (unit == wdLine) {
    pos = LineBelow(d, s, pos, count, &moved);
  } else {
    throw AutomationError("MoveDown takes wdLine or wdParagraph, not " + std::to_string(unit));
  }
  MoveTo(d, pos, extend);
  return moved;
}

int32_t Selection::MoveUp(int32_t unit, int32_t count, int32_t extend) {
  DocState &d = Doc(doc_);
  const Story &s = *d.selStory;
  if (count < 0)
    return MoveDown(unit, -count, extend);
  int32_t pos = ActiveEnd(d), moved = 0;
  if (unit == wdParagraph) {
    for (; moved < count; ++moved) {
      ParagraphSpan p = s.paragraphAt(pos);
      if (pos > p.start) {
        pos = p.start;
      } else if (p.index > 0) {
        pos = s.paragraph(p.index - 1).start;
      } else {
        break;
      }
    }
  } else if (unit == wdLine) {
    pos = LineBelow(d, s, pos, -count, &moved);
  } else {
    throw AutomationError("MoveUp takes wdLine or wdParagraph, not " + std::to_string(unit));
  }
  MoveTo(d, pos, extend);
  return moved;
}

int32_t Selection::MoveRight(int32_t unit, int32_t count, int32_t extend) {
  DocState &d = Doc(doc_);
  if (unit != wdCharacter)
    throw AutomationError("MoveRight takes wdCharacter");
  if (count < 0)
    return MoveLeft(unit, -count, extend);
  int32_t len = d.selStory->length();
  int32_t pos = ActiveEnd(d);
  int32_t moved = 0;
  if (extend == wdMove && d.sel->start != d.sel->end && count > 0) {
    pos = d.sel->end; // a selection first collapses to its end
    ++moved;
  }
  int32_t limit = extend == wdExtend ? len : len - 1;
  int32_t step = std::min(count - moved, std::max(0, limit - pos));
  MoveTo(d, pos + step, extend);
  return moved + step;
}

int32_t Selection::MoveLeft(int32_t unit, int32_t count, int32_t extend) {
  DocState &d = Doc(doc_);
  if (unit != wdCharacter)
    throw AutomationError("MoveLeft takes wdCharacter");
  if (count < 0)
    return MoveRight(unit, -count, extend);
  int32_t pos = ActiveEnd(d);
  int32_t moved = 0;
  if (extend == wdMove && d.sel->start != d.sel->end && count > 0) {
    pos = d.sel->start;
    ++moved;
  }
  int32_t step = std::min(count - moved, pos);
  MoveTo(d, pos - step, extend);
  return moved + step;
}

void Selection::ClearFormatting() {
  TextTarget t = target();
  om::Font(t).Reset();
  om::ParagraphFormat(t).Reset();
}

om::Range Selection::Range() const {
  TextTarget t = target();
  return om::Range(t.span(t.start(), t.end()));
}

om::Font Selection::Font() const { return om::Font(target()); }
om::ParagraphFormat Selection::ParagraphFormat() const { return om::ParagraphFormat(target()); }
om::Paragraphs Selection::Paragraphs() const { return om::Paragraphs(target()); }
om::Characters Selection::Characters() const { return om::Characters(target()); }
om::Tables Selection::Tables() const { return om::Tables(target()); }
om::InlineShapes Selection::InlineShapes() const { return om::InlineShapes(target()); }
om::Fields Selection::Fields() const { return om::Fields(target()); }
om::Sections Selection::Sections() const { return om::Range(target()).Sections(); }

om::Find Selection::Find() const {
  DocState &d = Doc(doc_);
  return om::Find(target(), d.selFind, true);
}

om::PageSetup Selection::PageSetup() const {
  DocState &d = Doc(doc_);
  const Story &s = *d.selStory;
  detail::SectionSpan span{doc_, d.seekSection, d.seekSection};
  if (s.kind() == StoryKind::Main) {
    int32_t a = d.sel->start, b = d.sel->end;
    span.first = s.sectionIndexAt(a);
    span.last = b > a ? s.sectionIndexAt(b - 1) : span.first;
  }
  return om::PageSetup(span);
}

om::HeaderFooter Selection::HeaderFooter() const {
  DocState &d = Doc(doc_);
  StoryKind kind = d.selStory->kind();
  if (kind == StoryKind::Main)
    throw AutomationError("The selection is not in a header or footer");
  bool header =
      kind == StoryKind::Header || kind == StoryKind::FirstHeader || kind == StoryKind::EvenHeader;
  int32_t index =
      (kind == StoryKind::FirstHeader || kind == StoryKind::FirstFooter) ? wdHeaderFooterFirstPage
      : (kind == StoryKind::EvenHeader || kind == StoryKind::EvenFooter) ? wdHeaderFooterEvenPages
                                                                         : wdHeaderFooterPrimary;
  return om::HeaderFooter(doc_, d.seekSection, header, index);
}

om::ShapeRange Selection::ShapeRange() const {
  DocState &d = Doc(doc_);
  if (!d.selShapes.empty())
    return om::ShapeRange(detail::ShapeSet{doc_, d.selStory, d.selShapes});
  detail::NameShapes(d, *d.selStory);
  return om::Range(target()).ShapeRange();
}

} // namespace wordproc::om
