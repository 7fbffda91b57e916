// Page setup from the job's page values: orientation, margins, gutter, header and
// footer distances and the paper. The full run sets up every section; the page-only
// run leaves sections turned the other way as they are.
#include "worker/formatting/operations.h"

#include <exception>
#include <iterator>
#include <vector>

#include "common/convert.h"
#include "wordproc/om/word.h"

namespace quillmark::formatting {

namespace om = wordproc::om;

namespace {

struct Paper {
  const char *value;
  float widthCm, heightCm; // portrait
};

constexpr Paper kPapers[] = {{"0", 21.0f, 29.7f}, {"1", 17.6f, 25.0f}, {"2", 29.7f, 42.0f}};

const Paper *PaperFor(const std::string &value) {
  for (const Paper &p : kPapers)
    if (value == p.value)
      return &p;
  return nullptr; // the page keeps its size
}

// The lengths in the order they are set.
constexpr JobSetting kLengthValues[] = {
    JobSetting::上边距, JobSetting::下边距,   JobSetting::左边距,  JobSetting::右边距,
    JobSetting::装订线, JobSetting::页眉边距, JobSetting::页脚边距};
constexpr int kLengths = static_cast<int>(std::size(kLengthValues));
using LengthSetter = void (om::PageSetup::*)(float);
const LengthSetter kLengthSetters[kLengths] = {
    &om::PageSetup::TopMargin,     &om::PageSetup::BottomMargin, &om::PageSetup::LeftMargin,
    &om::PageSetup::RightMargin,   &om::PageSetup::Gutter,       &om::PageSetup::HeaderDistance,
    &om::PageSetup::FooterDistance};

// The job's page values, all converted before anything is written. A length that
// does not convert ends the operation after the steps before it; knowing that in
// advance keeps the page from being grown for a paper the operation never reaches.
struct PageValues {
  bool portrait = true;
  float lengths[kLengths] = {}; // points
  int converted = 0;            // lengths[0, converted) are good
  std::exception_ptr failure;   // why lengths[converted] is not
  int32_t gutterPos = om::wdGutterPosTop;
  const Paper *paper = nullptr;
  float width = 0, height = 0; // the paper in points, turned for the orientation
};

PageValues Convert(OperationContext &ctx) {
  om::Application &app = ctx.App();
  PageValues v;
  v.portrait = ctx.Value(JobSetting::页方向) == "0";
  for (; v.converted < kLengths; ++v.converted) {
    try {
      v.lengths[v.converted] =
          app.CentimetersToPoints(ToSingle(ctx.Value(kLengthValues[v.converted])));
    } catch (...) {
      v.failure = std::current_exception();
      break;
    }
  }
  const std::string &gutterPos = ctx.Value(JobSetting::装订线位置);
  v.gutterPos = gutterPos == "0"   ? om::wdGutterPosLeft
                : gutterPos == "1" ? om::wdGutterPosRight
                                   : om::wdGutterPosTop;
  v.paper = PaperFor(ctx.Value(JobSetting::纸张大小));
  if (v.paper) {
    v.width = app.CentimetersToPoints(v.portrait ? v.paper->widthCm : v.paper->heightCm);
    v.height = app.CentimetersToPoints(v.portrait ? v.paper->heightCm : v.paper->widthCm);
  }
  return v;
}

// The steps on one section, up to the first length that did not convert.
void SetUp(om::PageSetup ps, const PageValues &v) {
  ps.Orientation(v.portrait ? om::wdOrientPortrait : om::wdOrientLandscape);
  const bool complete = v.converted == kLengths;

  // A page smaller than the paper asked for grows to it first, so that margins
  // meant for that paper are not refused for leaving no room on the page the
  // document came with. Shrinking waits for the end, after the new margins.
  const float oldWidth = ps.PageWidth(), oldHeight = ps.PageHeight();
  bool grown = false;
  try {
    if (complete && v.paper) {
      if (oldWidth < v.width) {
        grown = true;
        ps.PageWidth(v.width);
      }
      if (oldHeight < v.height) {
        grown = true;
        ps.PageHeight(v.height);
      }
    }
    for (int i = 0; i < v.converted; ++i)
      (ps.*kLengthSetters[i])(v.lengths[i]);
    if (!complete)
      return;
    ps.GutterPos(v.gutterPos);
    ps.LayoutMode(om::wdLayoutModeDefault);
    // One header and one footer for every page: the header operation writes only that one.
    ps.OddAndEvenPagesHeaderFooter(om::wdFalse);
    ps.DifferentFirstPageHeaderFooter(om::wdFalse);

    // The size goes after the orientation, so the result does not depend on what
    // the orientation change did to width and height; in landscape the height first.
    if (v.paper) {
      if (v.portrait) {
        ps.PageWidth(v.width);
        ps.PageHeight(v.height);
      } else {
        ps.PageHeight(v.height);
        ps.PageWidth(v.width);
      }
    }
  } catch (...) {
    // A refused step ends the operation before the paper is set, so a page grown
    // for that paper goes back to its size, as far as the margins now allow.
    if (grown) {
      try {
        ps.PageWidth(oldWidth);
      } catch (const AutomationError &) {
      }
      try {
        ps.PageHeight(oldHeight);
      } catch (const AutomationError &) {
      }
    }
    throw;
  }
}

// Sets up the sections chosen, one after another; a value that did not convert
// ends the operation once each has had the steps before it.
void SetUpSections(OperationContext &ctx, const std::vector<int32_t> &chosen) {
  const PageValues v = Convert(ctx);
  om::Sections sections = ctx.App().ActiveDocument().Sections();
  for (int32_t i : chosen)
    SetUp(sections.Item(i).PageSetup(), v);
  if (v.failure)
    std::rethrow_exception(v.failure);
}

} // namespace

void ApplyPageSetup(OperationContext &ctx) {
  // Every section, not only those the selection touches: the run may come here with
  // an insertion point in the first section (the lead-in removal leaves it there),
  // and a document whose later sections kept their old paper and margins would be
  // only partly set up. Each section on its own, so that one of another size still
  // grows to the paper before its margins are set.
  std::vector<int32_t> all;
  const int32_t count = ctx.App().ActiveDocument().Sections().Count();
  for (int32_t i = 1; i <= count; ++i)
    all.push_back(i);
  SetUpSections(ctx, all);
}

void ApplyPageSetupKeepingTurnedSections(OperationContext &ctx) {
  om::Sections sections = ctx.App().ActiveDocument().Sections();
  const int32_t orientation = sections.Item(1).PageSetup().Orientation();
  std::vector<int32_t> chosen;
  for (int32_t i = 1; i <= sections.Count(); ++i)
    if (sections.Item(i).PageSetup().Orientation() == orientation)
      chosen.push_back(i);
  SetUpSections(ctx, chosen);
}

} // namespace quillmark::formatting
