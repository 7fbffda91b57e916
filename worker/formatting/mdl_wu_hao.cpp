// mdlWuHao: headings numbered in parentheses, (一) … (十), (1) … (10), (a) … (j).
#include <array>
#include <string>
#include <string_view>

#include "worker/formatting/recognisers.h"

namespace quillmark::formatting::mdlWuHao {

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
  return MatchNumberedLabel(labels, text);
}

} // namespace quillmark::formatting::mdlWuHao
