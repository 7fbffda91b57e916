#include "common/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "common/automation_error.h"

namespace quillmark {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this are saturated: no job value has that many digits to move the
// point back into range, and saturating keeps the arithmetic below from overflowing.
constexpr int64_t kExponentLimit = 1'000'000'000'000;

// Decimal text split into its parts; the digits are views into the caller's text.
struct DecimalText {
  std::string_view trimmed; // without surrounding blanks, sign included
  bool negative = false;
  std::string_view intDigits;
  std::string_view fracDigits;
  int64_t exponent = 0;
};

std::optional<DecimalText> ParseDecimal(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b]))
    ++b;
  while (e > b && IsBlank(text[e - 1]))
    --e;
  DecimalText d;
  d.trimmed = text.substr(b, e - b);
  std::string_view s = d.trimmed;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    d.negative = s[i++] == '-';
  size_t start = i;
  while (i < s.size() && IsDigit(s[i]))
    ++i;
  d.intDigits = s.substr(start, i - start);
  if (i < s.size() && s[i] == '.') {
    start = ++i;
    while (i < s.size() && IsDigit(s[i]))
      ++i;
    d.fracDigits = s.substr(start, i - start);
  }
  if (d.intDigits.empty() && d.fracDigits.empty())
    return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      expNegative = s[i++] == '-';
    if (i == s.size() || !IsDigit(s[i]))
      return std::nullopt;
    for (; i < s.size() && IsDigit(s[i]); ++i)
      d.exponent = std::min(d.exponent * 10 + (s[i] - '0'), kExponentLimit);
    if (expNegative)
      d.exponent = -d.exponent;
  }
  if (i != s.size())
    return std::nullopt;
  return d;
}

// The value named in a message; very long values are cut (at a UTF-8 boundary).
std::string Quoted(std::string_view text) {
  constexpr size_t kMax = 64;
  if (text.size() <= kMax)
    return "\"" + std::string(text) + "\"";
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

[[noreturn]] void ThrowNotANumber(std::string_view text) {
  throw ConversionError(text, Quoted(text) + " is not a number");
}

[[noreturn]] void ThrowOutOfRange(std::string_view text, const char *type) {
  throw ConversionError(text, Quoted(text) + " is out of range for " + type);
}

// Decimal exponent of the leading significant digit (value = 0.d1d2... x 10^result);
// only called for non-zero values.
int64_t Magnitude(const DecimalText &d) {
  size_t lead = 0;
  while (lead < d.intDigits.size() && d.intDigits[lead] == '0')
    ++lead;
  if (lead < d.intDigits.size())
    return static_cast<int64_t>(d.intDigits.size() - lead) + d.exponent;
  size_t zeros = 0;
  while (zeros < d.fracDigits.size() && d.fracDigits[zeros] == '0')
    ++zeros;
  return -static_cast<int64_t>(zeros) + d.exponent;
}

template <typename Float> Float ToFloating(std::string_view text, const char *type) {
  std::optional<DecimalText> d = ParseDecimal(text);
  if (!d)
    ThrowNotANumber(text);
  // from_chars takes the same grammar except a leading '+'.
  std::string_view body = d->trimmed;
  if (body.front() == '+')
    body.remove_prefix(1);
  Float value{};
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (Magnitude(*d) > 0)
      ThrowOutOfRange(text, type);
    return d->negative ? -Float(0) : Float(0); // too small: underflows to zero, as in VB
  }
  if (ec != std::errc() || ptr != body.data() + body.size())
    ThrowNotANumber(text);
  if (!std::isfinite(value))
    ThrowOutOfRange(text, type);
  return value;
}

// Rounds decimal text to an integer exactly, half to even, on the digits themselves
// (going through a double would misround values such as "2.5000000000000001").
template <typename Int> Int ToInteger(std::string_view text, const char *type) {
  std::optional<DecimalText> d = ParseDecimal(text);
  if (!d)
    ThrowNotANumber(text);
  std::string digits;
  digits.reserve(d->intDigits.size() + d->fracDigits.size());
  digits.append(d->intDigits).append(d->fracDigits);
  // Index in digits of the decimal point.
  int64_t point = static_cast<int64_t>(d->intDigits.size()) + d->exponent;
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0')
    ++lead;
  digits.erase(0, lead);
  point -= static_cast<int64_t>(lead);
  if (digits.empty())
    return 0;
  if (point > 10)
    ThrowOutOfRange(text, type); // at least 10^10
  const int64_t size = static_cast<int64_t>(digits.size());
  int64_t magnitude = 0;
  for (int64_t i = 0; i < point; ++i)
    magnitude = magnitude * 10 + (i < size ? digits[i] - '0' : 0);
  if (point >= 0 && point < size) {
    int first = digits[point] - '0';
    bool restNonZero = digits.find_first_not_of('0', point + 1) != std::string::npos;
    if (first > 5 || (first == 5 && (restNonZero || magnitude % 2 == 1)))
      ++magnitude;
  }
  int64_t value = d->negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
    ThrowOutOfRange(text, type);
  return static_cast<Int>(value);
}

} // namespace

float ToSingle(std::string_view text) {
  return ToFloating<float>(text, "a single-precision number");
}
double ToDouble(std::string_view text) {
  return ToFloating<double>(text, "a double-precision number");
}
int16_t ToInt16(std::string_view text) { return ToInteger<int16_t>(text, "a 16-bit integer"); }
int32_t ToInt32(std::string_view text) { return ToInteger<int32_t>(text, "a 32-bit integer"); }

int16_t RoundHalfEvenToInt16(double value) {
  if (std::isfinite(value)) {
    double floor = std::floor(value);
    double fraction = value - floor; // exact for every double
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
      rounded += 1.0;
    if (rounded >= -32768.0 && rounded <= 32767.0)
      return static_cast<int16_t>(rounded);
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec; // 64 characters always hold a double
  throw AutomationError(std::string(buffer, end) + " is out of range for a 16-bit integer");
}

} // namespace quillmark
