#pragma once
// Find and Replacement, on a Range or on the Selection. Special codes as in Word:
// ^p paragraph mark, ^l manual line break, ^t tab, ^^ caret, ^s non-breaking
// space, ^m manual page break, ^n column break, ^~ non-breaking hyphen, ^- optional
// hyphen, ^nnn character by decimal code; in the search text also ^? any
// character, ^# any digit, ^$ any letter, ^w white space; in the replacement
// also ^& the found text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om {

// Find.Execute's arguments in Word's order; omitted ones keep the Find's settings.
// Use designated initializers: find.Execute({.Replace = wdReplaceAll}).
struct FindExecuteArgs {
  std::optional<std::u16string> FindText = std::nullopt;
  std::optional<bool> MatchCase = std::nullopt;
  std::optional<bool> MatchWholeWord = std::nullopt;
  std::optional<bool> MatchWildcards = std::nullopt;
  std::optional<bool> MatchSoundsLike = std::nullopt;
  std::optional<bool> MatchAllWordForms = std::nullopt;
  std::optional<bool> Forward = std::nullopt;
  std::optional<int32_t> Wrap = std::nullopt;
  std::optional<bool> Format = std::nullopt;
  std::optional<std::u16string> ReplaceWith = std::nullopt;
  std::optional<int32_t> Replace = std::nullopt;
  std::optional<bool> MatchByte = std::nullopt;
};

class Replacement {
public:
  explicit Replacement(std::shared_ptr<detail::FindSettings> settings) : s_(std::move(settings)) {}
  std::u16string Text() const;
  void Text(std::u16string_view text);
  void ClearFormatting() {} // the engine searches and replaces text only

private:
  std::shared_ptr<detail::FindSettings> s_;
};

class Find {
public:
  // On a range (selection = false) or on the selection of target.doc.
  Find(detail::TextTarget target, std::shared_ptr<detail::FindSettings> settings, bool selection)
      : t_(std::move(target)), s_(std::move(settings)), selection_(selection) {}

  std::u16string Text() const;
  void Text(std::u16string_view text);
  om::Replacement Replacement() const { return om::Replacement(s_); }
  bool Forward() const;
  void Forward(bool value);
  int32_t Wrap() const;
  void Wrap(int32_t value);
  bool Format() const;
  void Format(bool value);
  bool MatchCase() const;
  void MatchCase(bool value);
  bool MatchWholeWord() const;
  void MatchWholeWord(bool value);
  bool MatchByte() const;
  void MatchByte(bool value);
  bool MatchWildcards() const;
  void MatchWildcards(bool value);
  bool MatchSoundsLike() const;
  void MatchSoundsLike(bool value);
  bool MatchAllWordForms() const;
  void MatchAllWordForms(bool value);
  void ClearFormatting() {}

  // Without Replace (or wdReplaceNone) finds the next match and moves the range or
  // selection onto it; wdReplaceOne replaces that match; wdReplaceAll replaces every
  // match in the scope. Returns whether anything was found.
  //
  // Scope: a range searches within itself. The selection searches within itself
  // with wdFindStop (from the insertion point to the end when it is collapsed); with
  // wdFindContinue it goes on through the rest of its story, so a replace-all covers
  // the whole story.
  bool Execute(const FindExecuteArgs &args = {});

private:
  detail::TextTarget t_;
  std::shared_ptr<detail::FindSettings> s_;
  bool selection_;
};

} // namespace wordproc::om
