#include "common/job_settings.h"

namespace quillmark {

namespace {
using S = JobSetting;

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}
} // namespace

// clang-format off
const std::array<JobSettingInfo, kJobSettingCount> kJobSettings = {{
  {S::纸张大小,   "纸张大小",   "pageinfo",     "PageSize",       "PageSize",       "0"},
  {S::页方向,     "页方向",     "pageinfo",     "Orientation",    "Orientation",    "0"},
  {S::上边距,     "上边距",     "pageinfo",     "TopMargin",      "TopMargin",      "3"},
  {S::下边距,     "下边距",     "pageinfo",     "BottomMargin",   "BottomMargin",   "3"},
  {S::左边距,     "左边距",     "pageinfo",     "LeftMargin",     "LeftMargin",     "2.5"},
  {S::右边距,     "右边距",     "pageinfo",     "RightMargin",    "RightMargin",    "2.5"},
  {S::页眉边距,   "页眉边距",   "pageinfo",     "HeaderDistance", "HeaderDistance", "1.5"},
  {S::页脚边距,   "页脚边距",   "pageinfo",     "FooterDistance", "FooterDistance", "1.75"},
  {S::装订线位置, "装订线位置", "pageinfo",     "GutterPos",      "GutterPos",      "0"},
  {S::装订线,     "装订线",     "pageinfo",     "Gutter",         "Gutter",         "0"},
  {S::使用页眉,   "使用页眉",   "headerfooter", "useheader",      "useheader",      "0"},
  {S::组合页眉,   "组合页眉",   "headerfooter", "zhyemei",        "zhyemei",        "0"},
  {S::使用页码,   "使用页码",   "headerfooter", "usefooter",      "usefooter",      "0"},
  {S::页眉,       "页眉",       "headerfooter", "header",         "header",         ""},
  {S::页眉对齐,   "页眉对齐",   "headerfooter", "headeralign",    "headeralign",    "0"},
  {S::页眉字体,   "页眉字体",   "headerfooter", "headerfontname", "headerfontname", "0"},
  {S::页眉字号,   "页眉字号",   "headerfooter", "headerfontsize", "headerfontsize", "10"},
  {S::页码格式,   "页码格式",   "headerfooter", "numberstyle",    "numberstyle",    "0"},
  {S::页码对齐,   "页码对齐",   "headerfooter", "numberalign",    "numberalign",    "0"},
  {S::正文字体,   "正文字体",   "font",         "fontnamezw",     "fontnamezw",     "宋体"},
  {S::正文字号,   "正文字号",   "font",         "fontsizezw",     "fontsizezw",     "10.5"},
  {S::正文加粗,   "正文加粗",   "font",         "fontboldzw",     "fontboldzw",     "0"},
  {S::标题字体,   "标题字体",   "font",         "fontnamebt",     "fontnamebt",     "宋体"},
  {S::标题字号,   "标题字号",   "font",         "fontsizebt",     "fontsizebt",     "10.5"},
  {S::标题加粗,   "标题加粗",   "font",         "fontboldbt",     "fontboldbt",     "0"},
  {S::一段标题,   "一段标题",   "font",         "firstparagraph", "firstparagraph", "0"},
  {S::标题对齐,   "标题对齐",   "font",         "btAlign",        "btAlign",        "0"},
  {S::字号加减,   "字号加减",   "font",         "fontJJ",         "fontJJ",         "0"},
  {S::行距,       "行距",       "paragraph",    "LineSpacingRule","LineSpacingRule","0"},
  {S::左缩进,     "左缩进",     "paragraph",    "LeftIndent",     "LeftIndent",     "0"},
  {S::右缩进,     "右缩进",     "paragraph",    "RightIndent",    "RightIndent",    "0"},
  {S::段前,       "段前",       "paragraph",    "LineUnitBefore", "LineUnitBefore", "0"},
  {S::段后,       "段后",       "paragraph",    "LineUnitAfter",  "LineUnitAfter",  "0"},
  {S::标点,       "标点",       "tool",         "biaodian",       "BiaoDian",       "0"},
  {S::空格,       "空格",       "tool",         "kongge",         "KongGe",         "0"},
  {S::空行,       "空行",       "tool",         "konghang",       "KongHang",       "0"},
  {S::头空格,     "头空格",     "tool",         "toukongge",      "TouKongGe",      "0"},
  {S::小括号,     "小括号",     "tool",         "xiaokuohao",     "XiaoKuoHao",     "0"},
  {S::分栏,       "分栏",       "tool",         "fenlan",         "FenLan",         "0"},
  {S::修正句号,   "修正句号",   "tool",         "juhao",          "JuHao",          "0"},
  {S::水印,       "水印",       "shuiyin",      "op",             "op",             "0"},
  {S::水印图片,   "水印图片",   "shuiyin",      "jpg",            "jpg",            ""},
  {S::水印文字,   "水印文字",   "shuiyin",      "txt",            "txt",            "Vantrel"},
  {S::水印字体,   "水印字体",   "shuiyin",      "txtfontname",    "txtfontname",    "宋体"},
  {S::水印样式,   "水印样式",   "shuiyin",      "txtstyle",       "txtstyle",       "0"},
  {S::水印颜色,   "水印颜色",   "shuiyin",      "color",          "color",          "0"},
}};
// clang-format on

std::optional<JobSetting> FindJobSetting(std::string_view nameOrKey) {
  for (const JobSettingInfo &info : kJobSettings)
    if (info.name == nameOrKey || EqualsIgnoringAsciiCase(info.key, nameOrKey))
      return info.id;
  return std::nullopt;
}

} // namespace quillmark
