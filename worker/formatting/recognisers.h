#pragma once
// The text recognisers of the operations: pure functions of a paragraph's text
// (mark included). Each has its own module: mdlLuoKuan (the closing block's date
// line), mdlDunHao (一、), mdlDianHao (1.) and mdlWuHao ((一)); the chapter label
// belongs to the chapter-heading operation.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillmark::formatting {

struct ObjectState;

// Without leading and trailing ASCII spaces (U+0020) and ideographic spaces
// (U+3000); nothing else is trimmed, the paragraph mark stays.
constexpr std::u16string_view TrimSpaces(std::u16string_view text) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\u3000'; };
  while (!text.empty() && space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  return text;
}

// The number of ASCII and ideographic spaces the text opens with.
constexpr int32_t LeadingSpaces(std::u16string_view text) {
  int32_t k = 0;
  while (k < static_cast<int32_t>(text.size()) && (text[k] == u' ' || text[k] == u'\u3000'))
    ++k;
  return k;
}

// The usual Chinese numeral for 1 to 99 (十一, 二十, 二十一; no 一十).
std::u16string ChineseNumeral(int n);

// The first of `labels` that opens the trimmed text followed by the mark "。" or
// "、": the label's length + 1, or 0. A label is compared together with its mark,
// so "10、" is found at 10 and never at 1.
int16_t MatchNumberedLabel(std::span<const std::u16string> labels, std::u16string_view text);

namespace mdlLuoKuan {
// 1 when the paragraph text is a date line of a closing block, else 0.
int IsDateLine(std::u16string_view text);
} // namespace mdlLuoKuan

namespace mdlDunHao {
// 一 … 五十 followed by "。" or "、": the label's length + 1, or 0.
int16_t MatchDunHao(std::u16string_view text);
} // namespace mdlDunHao

namespace mdlDianHao {
// 1 … 20 followed by "。" or "、".
int16_t MatchDianHao(std::u16string_view text);
} // namespace mdlDianHao

namespace mdlWuHao {
// (一) … (十), (1) … (10), (a) … (j) followed by "。" or "、".
int16_t MatchWuHao(std::u16string_view text);
} // namespace mdlWuHao

// 第 + numeral (一 … 六十三) + 章, 篇, 条, 节 or 款: the label's length, or 0. Sets
// the job object's chapter flag for 章 and 篇 and clears it otherwise.
int32_t MatchChapterLabel(ObjectState &state, std::u16string_view text);

} // namespace quillmark::formatting
