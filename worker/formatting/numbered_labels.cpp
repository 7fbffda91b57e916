// What the numbered-heading recognisers share: the Chinese numerals and the match
// of a label with its mark.
#include <string>
#include <string_view>

#include "worker/formatting/recognisers.h"

namespace quillmark::formatting {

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

int16_t MatchNumberedLabel(std::span<const std::u16string> labels, std::u16string_view text) {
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

} // namespace quillmark::formatting
