#pragma once
// The formatting operations a run applies to the active document of its
// word-processor instance. Each reads the job values it needs from the run's
// snapshot, converts them when it uses them, and has no error handling of its own:
// its first failing call throws AutomationError, which ends that operation, and the
// run goes on with its next step, telling which operation stopped and why.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/automation_error.h"
#include "common/job_settings.h"
#include "wordproc/om/application.h"
#include "wordproc/om/constants.h"

namespace quillmark::formatting {

// Run state that outlives a run: it belongs to the job object.
struct ObjectState {
  // Set by the full run when a document has a table and never cleared: every later
  // document of the same job object takes the operations' table paths.
  bool hasTables = false;
  // Kept by the chapter-heading operation from one call to the next.
  bool chapterFlag = false;
};

class OperationContext {
public:
  OperationContext(std::optional<wordproc::om::Application> app, const JobValues &values,
                   ObjectState &state, std::function<void()> letMessagesThrough)
      : app_(std::move(app)), values_(values), state_(state),
        letMessagesThrough_(std::move(letMessagesThrough)) {}

  // The run's instance; throws when the run has none (as every call on it would).
  wordproc::om::Application &App() {
    if (!app_)
      throw AutomationError("the run has no word-processor instance");
    return *app_;
  }
  // The job value as it was when the run started. Each read is noted, so that a
  // value that fails to convert can be named by the setting it came from.
  const std::string &Value(JobSetting s) const {
    lastRead_[static_cast<std::size_t>(s)] = ++reads_;
    return values_[s];
  }
  // Reads so far; a mark for SettingHolding.
  uint64_t Reads() const { return reads_; }
  // The setting read most recently after the mark whose value is exactly text.
  std::optional<JobSetting> SettingHolding(std::string_view text, uint64_t mark) const {
    std::optional<JobSetting> found;
    uint64_t latest = mark;
    for (const JobSettingInfo &info : kJobSettings) {
      uint64_t read = lastRead_[static_cast<std::size_t>(info.id)];
      if (read > latest && values_[info.id] == text) {
        latest = read;
        found = info.id;
      }
    }
    return found;
  }
  ObjectState &State() { return state_; }
  // Paragraph loops call this once per paragraph so the worker stays responsive.
  void LetMessagesThrough() const {
    if (letMessagesThrough_)
      letMessagesThrough_();
  }

private:
  std::optional<wordproc::om::Application> app_;
  const JobValues &values_;
  ObjectState &state_;
  std::function<void()> letMessagesThrough_;
  mutable uint64_t reads_ = 0;
  mutable std::array<uint64_t, kJobSettingCount> lastRead_{};
};

using Operation = void (*)(OperationContext &);

// The paragraph alignment a job's alignment value stands for, the same for the
// title, the header and the page number: "0" justified, "1" centred, else right.
inline int32_t AlignmentFor(const std::string &value) {
  if (value == "0")
    return wordproc::om::wdAlignParagraphJustify;
  if (value == "1")
    return wordproc::om::wdAlignParagraphCenter;
  return wordproc::om::wdAlignParagraphRight;
}

// Text clean-up: manual line breaks to paragraph marks, spaces removed.
void CleanUpText(OperationContext &ctx);
// Punctuation per 标点, 修正句号 and 小括号.
void FixPunctuation(OperationContext &ctx);
// Two ideographic spaces before every paragraph (per 头空格 for the first).
void AddLeadInSpaces(OperationContext &ctx);
// Closing signature and date; empty paragraphs removed per 空行.
void FormatClosing(OperationContext &ctx);
void ApplyPageSetup(OperationContext &ctx);
// The page-only run's page setup: the sections in the first section's orientation
// get the job's page; a section turned the other way (a landscape page for a wide
// table in a portrait document) keeps its own orientation, paper and margins.
void ApplyPageSetupKeepingTurnedSections(OperationContext &ctx);
// Indents, line spacing, space before and after.
void ApplyParagraphFormat(OperationContext &ctx);
// Body font, and the title paragraph per 一段标题.
void ApplyBodyFontAndTitle(OperationContext &ctx);
void ApplyHeaderFooter(OperationContext &ctx);
// Two columns per 分栏.
void ApplyColumns(OperationContext &ctx);
void FormatChapterHeadings(OperationContext &ctx);
void FormatNumberedHeadings(OperationContext &ctx);
// Watermark and the rule under the header.
void ApplyWatermark(OperationContext &ctx);
// The font-size-only run's step (one size up or down per 字号加减).
void StepFontSizes(OperationContext &ctx);

struct NamedOperation {
  const char *name;
  Operation run;
};

// The full run's twelve operations in their fixed order.
inline constexpr NamedOperation kFullRunOperations[] = {
    {"CleanUpText", CleanUpText},
    {"FixPunctuation", FixPunctuation},
    {"AddLeadInSpaces", AddLeadInSpaces},
    {"FormatClosing", FormatClosing},
    {"ApplyPageSetup", ApplyPageSetup},
    {"ApplyParagraphFormat", ApplyParagraphFormat},
    {"ApplyBodyFontAndTitle", ApplyBodyFontAndTitle},
    {"ApplyHeaderFooter", ApplyHeaderFooter},
    {"ApplyColumns", ApplyColumns},
    {"FormatChapterHeadings", FormatChapterHeadings},
    {"FormatNumberedHeadings", FormatNumberedHeadings},
    {"ApplyWatermark", ApplyWatermark},
};

// The partial runs' one operation each.
inline constexpr NamedOperation kHeaderOnlyOperation = {"ApplyHeaderFooter", ApplyHeaderFooter};
inline constexpr NamedOperation kPageOnlyOperation = {"ApplyPageSetup",
                                                      ApplyPageSetupKeepingTurnedSections};
inline constexpr NamedOperation kFontSizeOnlyOperation = {"StepFontSizes", StepFontSizes};

} // namespace quillmark::formatting
