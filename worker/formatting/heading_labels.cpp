// The recognisers of numbered headings: a label at the start of the trimmed text,
// followed by the mark "。" or "、". A label is compared together with its mark, so
// "10、" is found at 10 and never at 1.
#include <array>
#include <string>
#include <string_view>

#include "worker/formatting/recognisers.h"

namespace quillmark::formatting {

namespace {

template <size_t N>
int16_t MatchLabel(const std::array<std::u16string, N> &labels, std::u16string_view text) {
  std::u16string_view t = TrimSpaces(text);
  for (const std::u16string &label : labels) {
    if (t.size() <= label.size() || t.substr(0, label.size()) != label)
      continue;
    char16_t mark = t[label.size()];
    if (mark == u'。' || mark == u'、')
      return static_cast<int16_t>(label.size() + 1);
  }
  return 0;
}

} // namespace

std::u16string ChineseNumeral(int n) {
  constexpr std::u16string_view digits = u"零一二三四五六七八九";
  std::u16string s;
  int tens = n / 10, ones = n % 10;
  if (tens > 1)
    s += digits[tens];
  if (tens > 0)
    s += u'十';
  if (ones > 0)
    s += digits[ones];
  return s;
}

int16_t MatchDunHao(std::u16string_view text) {
  static const auto labels = [] {
    std::array<std::u16string, 50> out;
    for (int n = 1; n <= 50; ++n)
      out[n - 1] = ChineseNumeral(n);
    return out;
  }();
  return MatchLabel(labels, text);
}

int16_t MatchDianHao(std::u16string_view text) {
  static const auto labels = [] {
    std::array<std::u16string, 20> out;
    for (int n = 1; n <= 20; ++n) {
      std::string digits = std::to_string(n);
      out[n - 1] = std::u16string(digits.begin(), digits.end());
    }
    return out;
  }();
  return MatchLabel(labels, text);
}

int16_t MatchWuHao(std::u16string_view text) {
  // Half-width parentheses only: full-width ones count once the punctuation
  // clean-up has turned them into these.
  static const auto labels = [] {
    std::array<std::u16string, 30> out;
    for (int n = 1; n <= 10; ++n) {
      std::string digits = std::to_string(n);
      out[n - 1] = u"(" + ChineseNumeral(n) + u")";
      out[n + 9] = u"(" + std::u16string(digits.begin(), digits.end()) + u")";
      out[n + 19] = u"(" + std::u16string(1, static_cast<char16_t>(u'a' + n - 1)) + u")";
    }
    return out;
  }();
  return MatchLabel(labels, text);
}

} // namespace quillmark::formatting
