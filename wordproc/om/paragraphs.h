#pragma once
// Paragraph formatting: ParagraphFormat (of a range or the selection), Paragraph
// and Paragraphs (which carry the same properties, as in Word), Borders, and
// ListFormat. A property read over paragraphs that differ answers wdUndefined.
#include <cstdint>
#include <string>

#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om {

class Borders;
class Range;

namespace detail {

class ParagraphFormatProps {
public:
  int32_t Alignment() const;
  void Alignment(int32_t value);
  float LeftIndent() const;
  void LeftIndent(float points);
  float RightIndent() const;
  void RightIndent(float points);
  float FirstLineIndent() const;
  void FirstLineIndent(float points);
  float CharacterUnitLeftIndent() const;
  void CharacterUnitLeftIndent(float chars);
  float CharacterUnitRightIndent() const;
  void CharacterUnitRightIndent(float chars);
  float CharacterUnitFirstLineIndent() const;
  void CharacterUnitFirstLineIndent(float chars);
  // Setting a space in points drops the space in lines, and setting it in lines
  // sets the points to 12 per line, as Word does.
  float SpaceBefore() const;
  void SpaceBefore(float points);
  int32_t SpaceBeforeAuto() const;
  void SpaceBeforeAuto(int32_t value);
  float SpaceAfter() const;
  void SpaceAfter(float points);
  int32_t SpaceAfterAuto() const;
  void SpaceAfterAuto(int32_t value);
  float LineUnitBefore() const;
  void LineUnitBefore(float lines);
  float LineUnitAfter() const;
  void LineUnitAfter(float lines);
  int32_t LineSpacingRule() const;
  void LineSpacingRule(int32_t rule);
  // Points: single 12, one and a half 18, double 24, multiple 12 per line,
  // exact and at-least the points themselves.
  float LineSpacing() const;
  void LineSpacing(float points);
  int32_t WidowControl() const;
  void WidowControl(int32_t value);
  int32_t KeepWithNext() const;
  void KeepWithNext(int32_t value);
  int32_t KeepTogether() const;
  void KeepTogether(int32_t value);
  int32_t PageBreakBefore() const;
  void PageBreakBefore(int32_t value);
  int32_t NoLineNumber() const;
  void NoLineNumber(int32_t value);
  int32_t Hyphenation() const;
  void Hyphenation(int32_t value);
  int32_t OutlineLevel() const;
  void OutlineLevel(int32_t value);
  int32_t AutoAdjustRightIndent() const;
  void AutoAdjustRightIndent(int32_t value);
  int32_t DisableLineHeightGrid() const;
  void DisableLineHeightGrid(int32_t value);
  int32_t FarEastLineBreakControl() const;
  void FarEastLineBreakControl(int32_t value);
  int32_t WordWrap() const;
  void WordWrap(int32_t value);
  int32_t HangingPunctuation() const;
  void HangingPunctuation(int32_t value);
  int32_t HalfWidthPunctuationOnTopOfLine() const;
  void HalfWidthPunctuationOnTopOfLine(int32_t value);
  int32_t AddSpaceBetweenFarEastAndAlpha() const;
  void AddSpaceBetweenFarEastAndAlpha(int32_t value);
  int32_t AddSpaceBetweenFarEastAndDigit() const;
  void AddSpaceBetweenFarEastAndDigit(int32_t value);
  int32_t BaseLineAlignment() const;
  void BaseLineAlignment(int32_t value);
  om::Borders Borders() const;
  void Reset(); // back to the document's default paragraph format (table structure kept)

  const TextTarget &target() const { return t_; }

protected:
  // single: only the paragraph that holds the target's start (a Paragraph handle).
  explicit ParagraphFormatProps(TextTarget target, bool single = false)
      : t_(std::move(target)), single_(single) {}
  std::pair<int32_t, int32_t> paragraphs() const;
  TextTarget t_;
  bool single_;
};

} // namespace detail

class ParagraphFormat : public detail::ParagraphFormatProps {
public:
  explicit ParagraphFormat(detail::TextTarget target) : ParagraphFormatProps(std::move(target)) {}
};

class Paragraph : public detail::ParagraphFormatProps {
public:
  // target covers the paragraph; the paragraph is the one holding its start.
  explicit Paragraph(detail::TextTarget target) : ParagraphFormatProps(std::move(target), true) {}
  om::Range Range() const;
  om::ParagraphFormat Format() const;
  Paragraph Next() const;     // throws after the last paragraph
  Paragraph Previous() const; // throws before the first
};

class Paragraphs : public detail::ParagraphFormatProps {
public:
  explicit Paragraphs(detail::TextTarget target) : ParagraphFormatProps(std::move(target)) {}
  int32_t Count() const;
  Paragraph Item(int32_t index) const; // 1-based
  Paragraph First() const;
  Paragraph Last() const;
};

class Border {
public:
  Border(detail::TextTarget target, int32_t index) : t_(std::move(target)), index_(index) {}
  int32_t LineStyle() const;
  void LineStyle(int32_t value);
  int32_t LineWidth() const; // WdLineWidth, eighths of a point
  void LineWidth(int32_t value);
  int32_t Color() const; // WdColor
  void Color(int32_t value);
  int32_t Visible() const;
  void Visible(int32_t value);

private:
  detail::TextTarget t_;
  int32_t index_;
};

class Borders {
public:
  explicit Borders(detail::TextTarget target) : t_(std::move(target)) {}
  int32_t Count() const { return 4; }
  Border Item(int32_t index) const; // wdBorderTop -1, Left -2, Bottom -3, Right -4
  int32_t Enable() const;           // wdTrue when every side has a line
  void Enable(int32_t value);       // single lines on every side, or none

private:
  detail::TextTarget t_;
};

class ListFormat {
public:
  explicit ListFormat(detail::TextTarget target) : t_(std::move(target)) {}
  // Writes the number of every numbered paragraph in the range as plain text at
  // the paragraph's start (number text and its suffix, exactly as the list shows
  // it) and takes the paragraph out of the list.
  void ConvertNumbersToText(int32_t numberType = 3);
  void RemoveNumbers(int32_t numberType = 3);
  std::u16string ListString() const; // the number text of the range's first paragraph
  int32_t ListValue() const;         // its number, 0 when it is not numbered

private:
  detail::TextTarget t_;
};

} // namespace wordproc::om
