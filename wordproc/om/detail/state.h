#pragma once
// Shared state behind the object-model handles: one AppState per Application, one
// DocState per open document (with its window: view, seek view, selection).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wordproc/model/document.h"
#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om::detail {

struct FindSettings {
  std::u16string text;
  std::u16string replacement;
  bool forward = true;
  int32_t wrap = wdFindStop;
  bool format = false;
  bool matchCase = false;
  bool matchWholeWord = false;
  bool matchByte = true; // Chinese Word tells full-width from half-width by default
  bool matchWildcards = false;
  bool matchSoundsLike = false;
  bool matchAllWordForms = false;
};

struct DocState : std::enable_shared_from_this<DocState> {
  std::weak_ptr<AppState> app;
  std::shared_ptr<DocumentModel> model; // null once the document is closed
  std::string name;                     // file name, or "DocumentN" before the first save
  std::string path;                     // full path; empty until opened from or saved to a file

  // The window's selection: the story it is in, its span, which end moves.
  std::shared_ptr<Story> selStory;
  std::shared_ptr<TrackedRange> sel;
  bool selStartActive = false;
  std::vector<std::string> selShapes; // names of the shapes selected, in selStory
  std::shared_ptr<FindSettings> selFind = std::make_shared<FindSettings>();

  // The main-text selection, kept while the window shows a header or footer.
  std::shared_ptr<TrackedRange> mainSel;
  bool mainStartActive = false;

  // Window state.
  int32_t viewType = wdPrintView;
  bool split = false;       // two panes
  int32_t splitSpecial = 0; // the special pane of a split window (wdPaneNone for a plain split)
  int32_t seekView = wdSeekMainDocument;
  int32_t seekSection = 0; // section whose header or footer the window shows

  int32_t shapeCounter = 0;

  DocumentModel &doc() const; // throws when the document is closed
  std::shared_ptr<Story> mainStory() const;
  TextTarget selection() const; // the selection's own span (edits move it)
  void setSelection(int32_t start, int32_t end, bool startActive = false);
  void moveSelectionTo(const std::shared_ptr<Story> &story, int32_t start, int32_t end);
  // Selects [start, end) of story, moving the window into that story's view (the
  // main text, or a header or footer) when the selection is elsewhere.
  void select(const std::shared_ptr<Story> &story, int32_t start, int32_t end);
  // Word's story type of a story of this document.
  int32_t storyType(const Story &story) const;
  // The first section that shows story as a header or footer (0 when none does).
  int32_t sectionOf(const Story &story) const;
};

struct AppState {
  bool visible = false;
  bool quit = false;
  std::vector<std::shared_ptr<DocState>> docs; // open documents, in order of opening
  std::shared_ptr<DocState> active;
  std::string currentFolder; // ChangeFileOpenDirectory; empty: the process's folder
  std::string activePrinter;
  int32_t newDocuments = 0;

  void check() const; // throws once the application has quit
  DocState &activeDoc() const;
  std::string resolve(const std::string &fileName) const;
  void close(const std::shared_ptr<DocState> &doc);
};

// Unit conversions between the object model (points) and the model (twips).
inline int32_t ToTwips(float points) { return static_cast<int32_t>(std::lround(points * 20.0)); }
inline float ToPoints(int32_t twips) { return static_cast<float>(twips) / 20.0f; }

// Word's colours are 0xBBGGRR; the model stores 0xRRGGBB.
int32_t ColorFromWord(int32_t wdColor);
int32_t ColorToWord(int32_t rgb);

// Throws AutomationError unless lo <= value <= hi.
void CheckRange(const char *what, double value, double lo, double hi);
// Word's Long Boolean: any non-zero value is true (wdToggle flips `current`).
bool ToBool(int32_t value, bool current = false);
inline int32_t FromBool(bool b) { return b ? wdTrue : wdFalse; }

// Text written through the object model: "\r\n" and a lone "\n" become one
// paragraph mark, as Word does with text handed to it.
std::u16string NormalizeNewlines(std::u16string_view text);

// Writes text over [start, end) of the story with Word's Range.Text rules and
// returns the span the new text covers. A span ending with a paragraph mark keeps
// that mark when the text ends with one, so paragraph count, paragraph format and
// section breaks survive a rewrite; the story's final mark is never removed.
std::pair<int32_t, int32_t> WriteText(Story &story, int32_t start, int32_t end,
                                      std::u16string_view text);

// Deletes [start, end), never the story's final mark. Returns the characters removed.
int32_t DeleteText(Story &story, int32_t start, int32_t end);

bool IsParagraphMarkAt(const Story &story, int32_t cp); // the character at cp ends its paragraph

// Inserts the whole content of src at pos of story (which must not hold src's
// own content) and returns the span of the inserted text.
std::pair<int32_t, int32_t> InsertDocument(DocState &doc, Story &story, int32_t pos,
                                           const DocumentModel &src);

// Shared by Range and Selection.
int32_t DeleteUnits(const TextTarget &t, int32_t unit, int32_t count);
void InsertBreakAt(const TextTarget &t, int32_t type);
void InsertFileAt(const TextTarget &t, const std::string &fileName);

// Gives every unnamed shape of the story a name, so handles can find it again.
void NameShapes(DocState &doc, Story &story);

// A list number in a list level's number format, as Word shows it.
std::u16string FormatListNumber(int32_t n, NumberFormat format);

// Makes a model fit for editing: at least one paragraph, one section per section
// break plus one, a header and footer story for each section.
void PrepareModel(DocumentModel &model);

std::string Utf8(std::u16string_view s);
std::u16string Utf16(std::string_view s);

} // namespace wordproc::om::detail
