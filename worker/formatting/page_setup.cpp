// Page setup from the job's page values: orientation, margins, gutter, header and
// footer distances and the paper, for every section of the document.
#include "common/convert.h"
#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"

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

} // namespace

void ApplyPageSetup(OperationContext &ctx) {
  om::Application &app = ctx.App();
  // Every section, not only those the selection touches: a run may start this with
  // an insertion point in the first section, and a document whose later sections
  // kept their old paper and margins would be only partly set up.
  om::PageSetup ps = app.ActiveDocument().PageSetup();
  auto points = [&](JobSetting s) { return app.CentimetersToPoints(ToSingle(ctx.Value(s))); };

  bool portrait = ctx.Value(JobSetting::页方向) == "0";
  ps.Orientation(portrait ? om::wdOrientPortrait : om::wdOrientLandscape);

  // A page smaller than the paper asked for grows to it first, so that margins
  // meant for that paper are not refused for leaving no room on the page the
  // document came with. Shrinking waits for the end, after the new margins.
  const Paper *paper = PaperFor(ctx.Value(JobSetting::纸张大小));
  float width = 0, height = 0;
  if (paper) {
    width = app.CentimetersToPoints(portrait ? paper->widthCm : paper->heightCm);
    height = app.CentimetersToPoints(portrait ? paper->heightCm : paper->widthCm);
    if (ps.PageWidth() < width)
      ps.PageWidth(width);
    if (ps.PageHeight() < height)
      ps.PageHeight(height);
  }

  ps.TopMargin(points(JobSetting::上边距));
  ps.BottomMargin(points(JobSetting::下边距));
  ps.LeftMargin(points(JobSetting::左边距));
  ps.RightMargin(points(JobSetting::右边距));
  ps.Gutter(points(JobSetting::装订线));
  ps.HeaderDistance(points(JobSetting::页眉边距));
  ps.FooterDistance(points(JobSetting::页脚边距));
  const std::string &gutterPos = ctx.Value(JobSetting::装订线位置);
  ps.GutterPos(gutterPos == "0"   ? om::wdGutterPosLeft
               : gutterPos == "1" ? om::wdGutterPosRight
                                  : om::wdGutterPosTop);
  ps.LayoutMode(om::wdLayoutModeDefault);
  // One header and one footer for every page: the header operation writes only that one.
  ps.OddAndEvenPagesHeaderFooter(om::wdFalse);
  ps.DifferentFirstPageHeaderFooter(om::wdFalse);

  // The size goes after the orientation, so the result does not depend on what the
  // orientation change did to width and height; in landscape the height first.
  if (paper) {
    if (portrait) {
      ps.PageWidth(width);
      ps.PageHeight(height);
    } else {
      ps.PageHeight(height);
      ps.PageWidth(width);
    }
  }
}

} // namespace quillmark::formatting
