#include "wordproc/formats/docx/docx_values.h"

#include <array>
#include <utility>

namespace wordproc::docx {

namespace {

template <size_t N>
int Lookup(const std::array<std::pair<std::string_view, int>, N> &table, std::string_view name,
           int fallback) {
  for (auto &[n, v] : table)
    if (n == name)
      return v;
  return fallback;
}

template <size_t N>
std::string_view Name(const std::array<std::pair<std::string_view, int>, N> &table, int value,
                      std::string_view fallback) {
  for (auto &[n, v] : table)
    if (v == value)
      return n;
  return fallback;
}

constexpr std::array<std::pair<std::string_view, int>, 18> kUnderlines{{
    {"none", 0},
    {"single", 1},
    {"words", 2},
    {"double", 3},
    {"dotted", 4},
    {"thick", 6},
    {"dash", 7},
    {"dotDash", 9},
    {"dotDotDash", 10},
    {"wave", 11},
    {"dottedHeavy", 20},
    {"dashedHeavy", 23},
    {"dashDotHeavy", 25},
    {"dashDotDotHeavy", 26},
    {"wavyHeavy", 27},
    {"dashLong", 39},
    {"wavyDouble", 43},
    {"dashLongHeavy", 55},
}};

constexpr std::array<std::pair<std::string_view, int>, 26> kBorders{{
    {"nil", 0},
    {"none", 0},
    {"single", 1},
    {"dotted", 2},
    {"dashSmallGap", 3},
    {"dashed", 4},
    {"dotDash", 5},
    {"dotDotDash", 6},
    {"double", 7},
    {"triple", 8},
    {"thinThickSmallGap", 9},
    {"thickThinSmallGap", 10},
    {"thinThickThinSmallGap", 11},
    {"thinThickMediumGap", 12},
    {"thickThinMediumGap", 13},
    {"thinThickThinMediumGap", 14},
    {"thinThickLargeGap", 15},
    {"thickThinLargeGap", 16},
    {"thinThickThinLargeGap", 17},
    {"wave", 18},
    {"doubleWave", 19},
    {"dashDotStroked", 20},
    {"threeDEmboss", 21},
    {"threeDEngrave", 22},
    {"outset", 23},
    {"inset", 24},
}};

// Word's number-format codes (nfc); the page-number styles use the same numbers.
constexpr std::array<std::pair<std::string_view, int>, 58> kNumberFormats{{
    {"decimal", 0},
    {"upperRoman", 1},
    {"lowerRoman", 2},
    {"upperLetter", 3},
    {"lowerLetter", 4},
    {"ordinal", 5},
    {"cardinalText", 6},
    {"ordinalText", 7},
    {"hex", 8},
    {"chicago", 9},
    {"ideographDigital", 10},
    {"japaneseCounting", 11},
    {"aiueo", 12},
    {"iroha", 13},
    {"decimalFullWidth", 14},
    {"decimalHalfWidth", 15},
    {"japaneseLegal", 16},
    {"japaneseDigitalTenThousand", 17},
    {"decimalEnclosedCircle", 18},
    {"decimalFullWidth2", 19},
    {"aiueoFullWidth", 20},
    {"irohaFullWidth", 21},
    {"decimalZero", 22},
    {"bullet", 23},
    {"ganada", 24},
    {"chosung", 25},
    {"decimalEnclosedFullstop", 26},
    {"decimalEnclosedParen", 27},
    {"decimalEnclosedCircleChinese", 28},
    {"ideographEnclosedCircle", 29},
    {"ideographTraditional", 30},
    {"ideographZodiac", 31},
    {"ideographZodiacTraditional", 32},
    {"taiwaneseCounting", 33},
    {"ideographLegalTraditional", 34},
    {"taiwaneseCountingThousand", 35},
    {"taiwaneseDigital", 36},
    {"chineseCounting", 37},
    {"chineseLegalSimplified", 38},
    {"chineseCountingThousand", 39},
    {"koreanDigital", 41},
    {"koreanCounting", 42},
    {"koreanLegal", 43},
    {"koreanDigital2", 44},
    {"hebrew1", 45},
    {"arabicAlpha", 46},
    {"hebrew2", 47},
    {"arabicAbjad", 48},
    {"hindiVowels", 49},
    {"hindiConsonants", 50},
    {"hindiNumbers", 51},
    {"hindiCounting", 52},
    {"thaiLetters", 53},
    {"thaiNumbers", 54},
    {"thaiCounting", 55},
    {"vietnameseCounting", 56},
    {"numberInDash", 57},
    {"russianLower", 58},
}};

constexpr std::array<std::pair<std::string_view, int>, 5> kChapterSeparators{{
    {"hyphen", 0},
    {"period", 1},
    {"colon", 2},
    {"emDash", 3},
    {"enDash", 4},
}};

} // namespace

int UnderlineFromName(std::string_view name) { return Lookup(kUnderlines, name, 1); }
std::string_view UnderlineName(int wdUnderline) { return Name(kUnderlines, wdUnderline, "single"); }

int BorderStyleFromName(std::string_view name) { return Lookup(kBorders, name, 1); }
std::string_view BorderStyleName(int wdLineStyle) {
  if (wdLineStyle == 0)
    return "none";
  return Name(kBorders, wdLineStyle, "single");
}

int PageNumberStyleFromName(std::string_view name) {
  if (name == "russianUpper")
    return 59;
  return Lookup(kNumberFormats, name, 0);
}
std::string_view PageNumberStyleName(int style) {
  if (style == 59)
    return "russianUpper";
  return Name(kNumberFormats, style, "decimal");
}

NumberFormat ListFormatFromName(std::string_view name) {
  using F = NumberFormat;
  static constexpr std::array<std::pair<std::string_view, F>, 24> kTable{{
      {"decimal", F::Decimal},
      {"upperRoman", F::UpperRoman},
      {"lowerRoman", F::LowerRoman},
      {"upperLetter", F::UpperLetter},
      {"lowerLetter", F::LowerLetter},
      {"ordinal", F::Ordinal},
      {"decimalZero", F::DecimalZero},
      {"decimalFullWidth", F::DecimalFullWidth},
      {"decimalFullWidth2", F::DecimalFullWidth},
      {"decimalEnclosedCircle", F::DecimalEnclosedCircle},
      {"decimalEnclosedCircleChinese", F::DecimalEnclosedCircle},
      {"chineseCounting", F::ChineseCounting},
      {"taiwaneseCounting", F::ChineseCounting},
      {"chineseCountingThousand", F::ChineseCountingThousand},
      {"taiwaneseCountingThousand", F::ChineseCountingThousand},
      {"japaneseCounting", F::ChineseCountingThousand},
      {"chineseLegalSimplified", F::ChineseLegalSimplified},
      {"ideographLegalTraditional", F::ChineseLegalSimplified},
      {"ideographDigital", F::IdeographDigital},
      {"taiwaneseDigital", F::IdeographDigital},
      {"ideographTraditional", F::IdeographTraditional},
      {"ideographZodiac", F::IdeographZodiac},
      {"bullet", F::Bullet},
      {"none", F::None},
  }};
  for (auto &[n, f] : kTable)
    if (n == name)
      return f;
  return F::Decimal;
}

std::string_view ListFormatName(NumberFormat format) {
  switch (format) {
  case NumberFormat::Decimal:
    return "decimal";
  case NumberFormat::UpperRoman:
    return "upperRoman";
  case NumberFormat::LowerRoman:
    return "lowerRoman";
  case NumberFormat::UpperLetter:
    return "upperLetter";
  case NumberFormat::LowerLetter:
    return "lowerLetter";
  case NumberFormat::Ordinal:
    return "ordinal";
  case NumberFormat::DecimalZero:
    return "decimalZero";
  case NumberFormat::DecimalFullWidth:
    return "decimalFullWidth";
  case NumberFormat::DecimalEnclosedCircle:
    return "decimalEnclosedCircle";
  case NumberFormat::ChineseCounting:
    return "chineseCounting";
  case NumberFormat::ChineseCountingThousand:
    return "chineseCountingThousand";
  case NumberFormat::ChineseLegalSimplified:
    return "chineseLegalSimplified";
  case NumberFormat::IdeographDigital:
    return "ideographDigital";
  case NumberFormat::IdeographTraditional:
    return "ideographTraditional";
  case NumberFormat::IdeographZodiac:
    return "ideographZodiac";
  case NumberFormat::Bullet:
    return "bullet";
  case NumberFormat::None:
    return "none";
  }
  return "decimal";
}

int ChapterSeparatorFromName(std::string_view name) { return Lookup(kChapterSeparators, name, 0); }
std::string_view ChapterSeparatorName(int separator) {
  return Name(kChapterSeparators, separator, "hyphen");
}

int32_t ParseColor(const char *text) {
  if (!text)
    return kAutoColor;
  std::string_view s(text);
  if (s.size() != 6)
    return kAutoColor;
  int32_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return kAutoColor;
    value = value * 16 + digit;
  }
  return value;
}

std::string_view SniffPictureType(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG"))
    return "png";
  if (bytes.starts_with("\xFF\xD8"))
    return "jpeg";
  if (bytes.starts_with("GIF8"))
    return "gif";
  if (bytes.starts_with("BM"))
    return "bmp";
  if (bytes.size() >= 44 && bytes.substr(40, 4) == " EMF")
    return "emf";
  if (bytes.starts_with("\xD7\xCD\xC6\x9A") ||
      bytes.starts_with(std::string_view("\x01\x00\x09\x00", 4)) ||
      bytes.starts_with(std::string_view("\x02\x00\x09\x00", 4)))
    return "wmf";
  return "unknown";
}

std::string_view PictureExtension(std::string_view type) {
  if (type == "png" || type == "gif" || type == "bmp" || type == "emf" || type == "wmf")
    return type;
  if (type == "jpeg")
    return "jpeg";
  return "bin";
}

std::string_view PictureContentType(std::string_view type) {
  if (type == "png")
    return "image/png";
  if (type == "jpeg")
    return "image/jpeg";
  if (type == "gif")
    return "image/gif";
  if (type == "bmp")
    return "image/bmp";
  if (type == "emf")
    return "image/x-emf";
  if (type == "wmf")
    return "image/x-wmf";
  return "application/octet-stream";
}

} // namespace wordproc::docx
