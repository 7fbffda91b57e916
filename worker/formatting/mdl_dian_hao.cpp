// mdlDianHao: headings numbered 1 … 20, whose mark the operation turns into ".".
#include <array>
#include <string>
#include <string_view>

#include "worker/formatting/recognisers.h"

namespace quillmark::formatting::mdlDianHao {

int16_t MatchDianHao(std::u16string_view text) {
  static const auto labels = [] {
    std::array<std::u16string, 20> out;
    for (int n = 1; n <= 20; ++n) {
      std::string digits = std::to_string(n);
      out[n - 1] = std::u16string(digits.begin(), digits.end());
    }
    return out;
  }();
  return MatchNumberedLabel(labels, text);
}

} // namespace quillmark::formatting::mdlDianHao
