// mdlDunHao: headings numbered 一 … 五十, whose mark the operation turns into "、".
#include <array>
#include <string>
#include <string_view>

#include "worker/formatting/recognisers.h"

namespace quillmark::formatting::mdlDunHao {

int16_t MatchDunHao(std::u16string_view text) {
  static const auto labels = [] {
    std::array<std::u16string, 50> out;
    for (int n = 1; n <= 50; ++n)
      out[n - 1] = ChineseNumeral(n);
    return out;
  }();
  return MatchNumberedLabel(labels, text);
}

} // namespace quillmark::formatting::mdlDunHao
