#include "worker/value_check.h"

#include <exception>

#include "common/convert.h"
#include "worker/formatting/header_footer.h"

namespace quillmark::worker {

namespace {

using S = JobSetting;

enum class Conversion { Single, Int32 };

// One numeric value and the first operation of a full run that converts it. A
// value that is converted again later, as a Double (the chapter headings' sizes
// and spacing), fails there only when it has failed here already.
struct NumericValue {
  JobSetting setting;
  Conversion conversion;
  const char *operation;
  bool (*read)(const JobValues &); // whether the run reads it, given the others
};

bool Always(const JobValues &) { return true; }
bool On(const JobValues &v, JobSetting s) { return v[s] != "0"; }

// clang-format off
const NumericValue kNumericValues[] = {
  {S::上边距,   Conversion::Single, "ApplyPageSetup", Always},
  {S::下边距,   Conversion::Single, "ApplyPageSetup", Always},
  {S::左边距,   Conversion::Single, "ApplyPageSetup", Always},
  {S::右边距,   Conversion::Single, "ApplyPageSetup", Always},
  {S::装订线,   Conversion::Single, "ApplyPageSetup", Always},
  {S::页眉边距, Conversion::Single, "ApplyPageSetup", Always},
  {S::页脚边距, Conversion::Single, "ApplyPageSetup", Always},
  {S::左缩进,   Conversion::Single, "ApplyParagraphFormat", Always},
  {S::右缩进,   Conversion::Single, "ApplyParagraphFormat", Always},
  // "0", "1" and "2" are the named spacings; anything else is points.
  {S::行距,     Conversion::Single, "ApplyParagraphFormat",
   [](const JobValues &v) { return v[S::行距] != "0" && v[S::行距] != "1" && v[S::行距] != "2"; }},
  {S::段前,     Conversion::Single, "ApplyParagraphFormat", Always},
  {S::段后,     Conversion::Single, "ApplyParagraphFormat", Always},
  {S::正文字号, Conversion::Single, "ApplyBodyFontAndTitle", Always},
  {S::正文加粗, Conversion::Int32,  "ApplyBodyFontAndTitle", Always},
  {S::标题字号, Conversion::Single, "ApplyBodyFontAndTitle",
   [](const JobValues &v) { return On(v, S::一段标题); }},
  // Without a title paragraph, the first heading of the document converts it.
  {S::标题加粗, Conversion::Int32,  "ApplyBodyFontAndTitle or the heading operations", Always},
  {S::纸张大小, Conversion::Single, "ApplyHeaderFooter",
   [](const JobValues &v) { return On(v, S::使用页眉) && On(v, S::组合页眉); }},
  {S::页方向,   Conversion::Single, "ApplyHeaderFooter",
   [](const JobValues &v) { return On(v, S::使用页眉) && On(v, S::组合页眉); }},
  {S::页眉字号, Conversion::Single, "ApplyHeaderFooter",
   [](const JobValues &v) { return On(v, S::使用页眉); }},
};
// clang-format on

std::string Assignment(const JobValues &values, JobSetting s) {
  return std::string(Info(s).name) + "=" + values[s];
}

} // namespace

std::vector<ValueProblem> CheckJobValues(const JobValues &values) {
  std::vector<ValueProblem> problems;
  bool headerValuesConvert = true;
  for (const NumericValue &n : kNumericValues) {
    if (!n.read(values))
      continue;
    try {
      if (n.conversion == Conversion::Single)
        (void)ToSingle(values[n.setting]);
      else
        (void)ToInt32(values[n.setting]);
    } catch (const std::exception &e) {
      problems.push_back({Assignment(values, n.setting), n.operation, e.what()});
      if (n.setting == S::纸张大小 || n.setting == S::页方向 || n.setting == S::左边距 ||
          n.setting == S::右边距 || n.setting == S::页眉字号)
        headerValuesConvert = false;
    }
  }
  // The combined header's line capacity is computed from five values that each
  // convert, and can still be out of range.
  if (headerValuesConvert && On(values, S::使用页眉) && On(values, S::组合页眉)) {
    try {
      (void)formatting::HeaderLineCapacity(values[S::纸张大小], values[S::页方向],
                                           values[S::左边距], values[S::右边距],
                                           values[S::页眉字号]);
    } catch (const std::exception &e) {
      problems.push_back({Assignment(values, S::页眉字号) + ", " + Assignment(values, S::左边距) +
                              ", " + Assignment(values, S::右边距),
                          "ApplyHeaderFooter",
                          std::string("the header line's width does not fit: ") + e.what()});
    }
  }
  return problems;
}

} // namespace quillmark::worker
