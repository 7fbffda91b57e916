#pragma once
// Selection: the window's selection. It lives in the story that the window's seek
// view shows (main text, header or footer) and may hold shapes. With wdExtend a
// movement keeps the anchor and moves the active end; with wdMove it collapses the
// selection at the new position, as in Word.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om {

class Characters;
class Fields;
class Find;
class Font;
class HeaderFooter;
class InlineShapes;
class PageSetup;
class ParagraphFormat;
class Paragraphs;
class Range;
class Sections;
class ShapeRange;
class Tables;

class Selection {
public:
  explicit Selection(std::shared_ptr<detail::DocState> doc) : doc_(std::move(doc)) {}

  int32_t Start() const;
  void Start(int32_t value);
  int32_t End() const;
  void End(int32_t value);
  void SetRange(int32_t start, int32_t end);
  bool StartIsActive() const;
  int32_t Type() const; // wdSelectionIP, wdSelectionNormal or wdSelectionShape
  int32_t StoryType() const;

  std::u16string Text() const;
  void Text(std::u16string_view text); // the selection then covers the new text
  void TypeText(
      std::u16string_view text); // replaces the selection; the insertion point follows the text
  void TypeParagraph();
  // Deletes the selection, or, when it is collapsed, count units after the
  // insertion point (before it when negative). Returns the units deleted.
  int32_t Delete(int32_t unit = wdCharacter, int32_t count = 1);
  void InsertBreak(int32_t type = wdPageBreak);
  void
  InsertFile(const std::string &fileName); // the insertion point ends after the inserted content
  void InsertAfter(std::u16string_view text);
  void InsertBefore(std::u16string_view text);

  void WholeStory();
  void Collapse(int32_t direction = wdCollapseStart);
  // Movements return the number of characters (HomeKey, EndKey) or units moved.
  int32_t HomeKey(int32_t unit = wdLine, int32_t extend = wdMove);
  int32_t EndKey(int32_t unit = wdLine, int32_t extend = wdMove);
  int32_t MoveDown(int32_t unit = wdLine, int32_t count = 1, int32_t extend = wdMove);
  int32_t MoveUp(int32_t unit = wdLine, int32_t count = 1, int32_t extend = wdMove);
  int32_t MoveRight(int32_t unit = wdCharacter, int32_t count = 1, int32_t extend = wdMove);
  int32_t MoveLeft(int32_t unit = wdCharacter, int32_t count = 1, int32_t extend = wdMove);
  // Resets the character format of the selected text and the paragraph format of
  // the selected paragraphs to the document's defaults.
  void ClearFormatting();

  om::Range Range() const; // a new range over the selection
  om::Font Font() const;
  om::ParagraphFormat ParagraphFormat() const;
  om::Paragraphs Paragraphs() const;
  om::Characters Characters() const;
  om::Tables Tables() const;
  om::InlineShapes InlineShapes() const;
  om::Fields Fields() const;
  om::Sections Sections() const;
  om::Find Find() const;
  // The sections the selection touches (the shown header's or footer's section
  // while the window is in a header or footer).
  om::PageSetup PageSetup() const;
  // The header or footer the selection is in; throws in the main text.
  om::HeaderFooter HeaderFooter() const;
  // The shapes selected; without any, the shapes anchored in the paragraphs the
  // selection touches (so at the start of a header: a watermark anchored there).
  om::ShapeRange ShapeRange() const;

private:
  detail::TextTarget target() const;
  std::shared_ptr<detail::DocState> doc_;
};

} // namespace wordproc::om
