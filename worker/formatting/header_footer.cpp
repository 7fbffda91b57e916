// The page header and footer, written through the header and footer views as a
// user would: the header line with its font, the PAGE field in the footer.
#include "worker/formatting/header_footer.h"

#include "common/convert.h"
#include "common/text.h"
#include "wordproc/model/formats.h"
#include "wordproc/om/word.h"
#include "worker/formatting/operations.h"
#include "worker/formatting/recognisers.h"

namespace quillmark::formatting {

namespace om = wordproc::om;

void EnterSeekView(om::Application &app, int32_t target) {
  om::Window window = app.ActiveWindow();
  if (window.View().SplitSpecial() != om::wdPaneNone)
    window.Panes().Item(2).Close();
  om::View view = window.ActivePane().View();
  int32_t type = view.Type();
  if (type == om::wdNormalView || type == om::wdOutlineView)
    view.Type(om::wdPrintView);
  view.SeekView(target);
}

int16_t HeaderLineCapacity(std::string_view paper, std::string_view orientation,
                           std::string_view leftMargin, std::string_view rightMargin,
                           std::string_view headerSize) {
  float p = ToSingle(paper), o = ToSingle(orientation);
  double left = ToSingle(leftMargin), right = ToSingle(rightMargin);
  double width = 0; // centimetres
  if (p == 0 && o == 0)
    width = 21 - left - right;
  else if (p == 0 && o == 1)
    width = 29.7 - left - right;
  else if (p == 1 && o == 0)
    width = 17.6 - left - right;
  else if (p == 1 && o == 1)
    width = 25.01 - left - right;
  // Character width in hundredths of a millimetre.
  int16_t c = RoundHalfEvenToInt16(ToSingle(headerSize) / 2.83 * 100);
  if (c <= 0)
    return 0; // no width to divide by: nothing but the header text fits
  return RoundHalfEvenToInt16(width * 10 * 100 / c);
}

std::u16string CombinedHeaderText(std::u16string_view header, std::u16string_view title,
                                  int32_t capacity) {
  std::u16string out(header);
  if (title.empty() || static_cast<int32_t>(header.size()) > capacity)
    return out;
  std::u16string_view separator = header.empty() ? u"" : u"\u3000";
  int32_t room = capacity - static_cast<int32_t>(header.size() + separator.size());
  if (static_cast<int32_t>(title.size()) > room) {
    constexpr std::u16string_view kEllipsis = u"\u2026\u2026";
    int32_t keep = room - static_cast<int32_t>(kEllipsis.size());
    if (keep > 0 && title[keep] >= 0xDC00 && title[keep] <= 0xDFFF)
      --keep; // not half a pair
    if (keep <= 0)
      return out;
    return out.append(separator).append(title.substr(0, keep)).append(kEllipsis);
  }
  return out.append(separator).append(title);
}

std::u16string TitleLine(std::u16string_view paragraphText) {
  std::u16string shown;
  wordproc::FieldCodeFilter fields;
  for (char16_t c : paragraphText)
    if (fields.shows(c) && c >= 0x20)
      shown.push_back(c);
  return std::u16string(TrimSpaces(shown));
}

void ApplyHeaderFooter(OperationContext &ctx) {
  om::Application &app = ctx.App();

  EnterSeekView(app, om::wdSeekCurrentPageHeader);
  om::Selection sel = app.Selection();
  if (ctx.Value(JobSetting::使用页眉) != "0") {
    sel.WholeStory();
    sel.Delete(om::wdCharacter, 1000);
    std::u16string header = Utf8ToUtf16(ctx.Value(JobSetting::页眉));
    if (ctx.Value(JobSetting::组合页眉) == "0") {
      sel.TypeText(header);
      sel.ParagraphFormat().Alignment(AlignmentFor(ctx.Value(JobSetting::页眉对齐)));
    } else {
      // The header's length is measured against one line before anything is typed.
      int16_t capacity =
          HeaderLineCapacity(ctx.Value(JobSetting::纸张大小), ctx.Value(JobSetting::页方向),
                             ctx.Value(JobSetting::左边距), ctx.Value(JobSetting::右边距),
                             ctx.Value(JobSetting::页眉字号));
      // Only a document the job says opens with its title has one to add.
      std::u16string title;
      if (ctx.Value(JobSetting::一段标题) != "0")
        title = TitleLine(app.ActiveDocument().Paragraphs().Item(1).Range().Text());
      sel.TypeText(CombinedHeaderText(header, title, capacity));
      sel.ParagraphFormat().Alignment(om::wdAlignParagraphCenter);
    }
    sel.HomeKey(om::wdLine, om::wdExtend);
    sel.Font().Name(Utf8ToUtf16(ctx.Value(JobSetting::页眉字体)));
    sel.Font().Size(ToSingle(ctx.Value(JobSetting::页眉字号)));
  } else {
    sel.HomeKey(om::wdLine, om::wdExtend);
    sel.Delete(om::wdCharacter, 1000);
  }

  om::View view = app.ActiveWindow().ActivePane().View();
  if (ctx.Value(JobSetting::使用页码) != "0") {
    view.SeekView(om::wdSeekCurrentPageFooter);
    sel.WholeStory();
    sel.Delete(om::wdCharacter, 1);
    sel.Fields().Add(sel.Range(), om::wdFieldPage);
    sel.ParagraphFormat().Alignment(AlignmentFor(ctx.Value(JobSetting::页码对齐)));
    sel.WholeStory();
    om::PageNumbers numbers = sel.HeaderFooter().PageNumbers();
    numbers.NumberStyle(ctx.Value(JobSetting::页码格式) == "0" ? om::wdPageNumberStyleArabic
                                                               : om::wdPageNumberStyleNumberInDash);
    numbers.HeadingLevelForChapter(0);
    numbers.IncludeChapterNumber(false);
    numbers.ChapterPageSeparator(om::wdSeparatorHyphen);
    numbers.RestartNumberingAtSection(false);
    numbers.StartingNumber(0);
    view.SeekView(om::wdSeekMainDocument);
  } else {
    view.SeekView(sel.HeaderFooter().IsHeader() ? om::wdSeekCurrentPageFooter
                                                : om::wdSeekCurrentPageHeader);
    sel.WholeStory();
    sel.Delete(om::wdCharacter, 1000);
  }

  EnterSeekView(app, om::wdSeekMainDocument);
}

} // namespace quillmark::formatting
