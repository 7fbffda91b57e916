// List numbers as Word shows them, and their conversion into plain text.
#include <array>
#include <map>
#include <optional>
#include <set>

#include "wordproc/om/detail/state.h"
#include "wordproc/om/paragraphs.h"

namespace wordproc::om {

namespace {

std::u16string Ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::u16string Roman(int32_t n, bool upper) {
  if (n < 1 || n > 3999)
    return Ascii(std::to_string(n));
  static const struct {
    int32_t v;
    const char *s;
  } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
               {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (auto &e : table)
    while (n >= e.v) {
      out += e.s;
      n -= e.v;
    }
  if (upper)
    for (char &c : out)
      c = static_cast<char>(c - 'a' + 'A');
  return Ascii(out);
}

// A, B, ... Z, AA, BB, ... as Word counts letters.
std::u16string Letters(int32_t n, bool upper) {
  if (n < 1)
    return Ascii(std::to_string(n));
  char16_t c = static_cast<char16_t>((upper ? u'A' : u'a') + (n - 1) % 26);
  return std::u16string(static_cast<size_t>((n - 1) / 26 + 1), c);
}

constexpr char16_t kDigitsCn[] = u"〇一二三四五六七八九";
constexpr char16_t kDigitsLegal[] = u"零壹贰叁肆伍陆柒捌玖";

// Chinese counting below 100 000 000: 十一, 一百零一, 一千零一十, 一万.
std::u16string ChineseCounting(int64_t n, const char16_t *digits, const char16_t *units,
                               bool legal) {
  if (n == 0)
    return std::u16string(1, legal ? digits[0] : u'〇');
  std::u16string out;
  auto group = [&](int32_t g, bool leadingGroup) {
    // g < 10000; writes 千百十 digits with 零 for gaps.
    std::u16string s;
    bool zero = false;
    const int32_t div[] = {1000, 100, 10, 1};
    bool started = false;
    for (int k = 0; k < 4; ++k) {
      int32_t d = (g / div[k]) % 10;
      if (d == 0) {
        if (started || !leadingGroup)
          zero = true;
        continue;
      }
      if (zero && (started || !leadingGroup))
        s.push_back(legal ? digits[0] : u'零');
      zero = false;
      // 十 alone for 10..19 at the very start of the number (not in 壹拾).
      if (!(k == 2 && d == 1 && !started && leadingGroup && !legal))
        s.push_back(digits[d]);
      if (k < 3)
        s.push_back(units[k]);
      started = true;
    }
    return s;
  };
  int32_t high = static_cast<int32_t>(n / 10000), low = static_cast<int32_t>(n % 10000);
  if (high > 0) {
    out += group(high, true);
    out.push_back(units[3]);
    if (low > 0) {
      if (low < 1000)
        out.push_back(legal ? digits[0] : u'零');
      std::u16string tail = group(low, true);
      // Inside a number 十 keeps its 一 (一万零一十).
      if (!legal && low >= 10 && low < 20)
        tail.insert(tail.begin(), digits[1]);
      out += tail;
    }
  } else {
    out += group(low, true);
  }
  return out;
}

std::u16string Digitwise(int32_t n, const char16_t *digits) {
  std::u16string out;
  for (char c : std::to_string(n))
    out.push_back(c == '-' ? u'-' : digits[c - '0']);
  return out;
}

// Bullets from the Symbol and Wingdings fonts live in the private use area; as
// plain text they need their Unicode counterparts.
char16_t BulletChar(char16_t c) {
  switch (c) {
  case 0xF0B7:
    return u'•';
  case 0xF06C:
    return u'●';
  case 0xF06E:
    return u'■';
  case 0xF075:
    return u'◆';
  case 0xF0A7:
    return u'▪';
  case 0xF0D8:
    return u'➢';
  case 0xF0FC:
    return u'✓';
  case 0xF076:
    return u'❖';
  case 0xF0A8:
    return u'◆';
  case 0xF0B2:
    return u'◇';
  case 0xF06F:
    return u'□';
  case 0xF0E8:
    return u'➔';
  }
  return c;
}

} // namespace

namespace detail {

std::u16string FormatListNumber(int32_t n, NumberFormat format) {
  switch (format) {
  case NumberFormat::Decimal:
    return Ascii(std::to_string(n));
  case NumberFormat::UpperRoman:
    return Roman(n, true);
  case NumberFormat::LowerRoman:
    return Roman(n, false);
  case NumberFormat::UpperLetter:
    return Letters(n, true);
  case NumberFormat::LowerLetter:
    return Letters(n, false);
  case NumberFormat::Ordinal: {
    int32_t t = n % 100, u = n % 10;
    const char *suffix = (t >= 11 && t <= 13) ? "th"
                         : u == 1             ? "st"
                         : u == 2             ? "nd"
                         : u == 3             ? "rd"
                                              : "th";
    return Ascii(std::to_string(n) + suffix);
  }
  case NumberFormat::DecimalZero:
    return Ascii((n >= 0 && n < 10 ? "0" : "") + std::to_string(n));
  case NumberFormat::DecimalFullWidth: {
    std::u16string out;
    for (char c : std::to_string(n))
      out.push_back(c == '-' ? u'－' : static_cast<char16_t>(0xFF10 + (c - '0')));
    return out;
  }
  case NumberFormat::DecimalEnclosedCircle:
    if (n >= 1 && n <= 20)
      return std::u16string(1, static_cast<char16_t>(0x2460 + n - 1));
    return Ascii(std::to_string(n));
  case NumberFormat::ChineseCounting:
    if (n < 0)
      return Ascii(std::to_string(n));
    if (n >= 100)
      return Digitwise(n, kDigitsCn);
    return ChineseCounting(n, kDigitsCn, u"千百十万", false);
  case NumberFormat::ChineseCountingThousand:
    if (n < 0 || n >= 100000000)
      return Ascii(std::to_string(n));
    return ChineseCounting(n, kDigitsCn, u"千百十万", false);
  case NumberFormat::ChineseLegalSimplified:
    if (n < 0 || n >= 100000000)
      return Ascii(std::to_string(n));
    return ChineseCounting(n, kDigitsLegal, u"仟佰拾万", true);
  case NumberFormat::IdeographDigital:
    if (n < 0)
      return Ascii(std::to_string(n));
    return Digitwise(n, kDigitsCn);
  case NumberFormat::IdeographTraditional:
    if (n >= 1 && n <= 10)
      return std::u16string(1, u"甲乙丙丁戊己庚辛壬癸"[n - 1]);
    return Ascii(std::to_string(n));
  case NumberFormat::IdeographZodiac:
    if (n >= 1 && n <= 12)
      return std::u16string(1, u"子丑寅卯辰巳午未申酉戌亥"[n - 1]);
    return Ascii(std::to_string(n));
  case NumberFormat::Bullet:
  case NumberFormat::None:
    return u"";
  }
  return Ascii(std::to_string(n));
}

// Walks paragraphs in document order and answers each numbered paragraph's number
// and number text. Lists that share an abstract definition count together; a start
// override restarts a list where it is first used at that level.
class ListCounter {
public:
  explicit ListCounter(const DocumentModel &doc) : doc_(doc) {}

  struct Number {
    int32_t value = 0;
    std::u16string text; // without the suffix
    char16_t suffix = 0; // tab, space or 0
    const ListLevel *level = nullptr;
  };

  std::optional<Number> next(const ParaFormat &pf) {
    if (pf.list == 0 || pf.list > doc_.lists.size())
      return std::nullopt;
    const ListDefinition &def = doc_.lists[pf.list - 1];
    int32_t k = std::min<int32_t>(pf.listLevel, 8);
    State &st = states_[def.abstractId];
    const ListLevel &level = def.levels[k];
    if (def.startOverride[k] >= 0 && overridden_.insert({pf.list, k}).second) {
      st.count[k] = def.startOverride[k];
      st.started[k] = true;
    } else if (!st.started[k]) {
      st.count[k] = level.start;
      st.started[k] = true;
    } else {
      ++st.count[k];
    }
    for (int32_t j = k + 1; j < 9; ++j) {
      int32_t r = def.levels[j].restartAfter;
      // A level restarts after the levels up to r; r at or below its own level
      // index cannot be reached by a more significant level, so it never restarts.
      if (r < 0 || (k <= r && r < j))
        st.started[j] = false;
    }
    Number out;
    out.value = st.count[k];
    out.suffix = level.suffix;
    out.level = &level;
    if (level.format == NumberFormat::Bullet) {
      for (char16_t c : level.text)
        out.text.push_back(BulletChar(c));
      return out;
    }
    const std::u16string &pattern = level.text;
    for (size_t i = 0; i < pattern.size(); ++i) {
      char16_t c = pattern[i];
      if (c == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
        int32_t j = pattern[i + 1] - u'1';
        int32_t v = st.started[j] ? st.count[j] : def.levels[j].start;
        NumberFormat f = level.legal ? NumberFormat::Decimal : def.levels[j].format;
        if (j == k)
          v = st.count[k];
        out.text += FormatListNumber(v, f);
        ++i;
      } else {
        out.text.push_back(c);
      }
    }
    return out;
  }

private:
  struct State {
    std::array<int32_t, 9> count{};
    std::array<bool, 9> started{};
  };
  const DocumentModel &doc_;
  std::map<uint32_t, State> states_;
  std::set<std::pair<uint32_t, int32_t>> overridden_;
};

} // namespace detail

namespace {

struct Numbered {
  int32_t index;
  detail::ListCounter::Number number;
};

// Numbers of the numbered paragraphs first..last, counted from the story's start.
std::vector<Numbered> NumbersOf(const Story &s, const DocumentModel &doc, int32_t first,
                                int32_t last) {
  std::vector<Numbered> out;
  detail::ListCounter counter(doc);
  for (int32_t i = 0; i <= last; ++i) {
    const ParaFormat &pf = s.paraFormat(i);
    if (pf.list == 0)
      continue;
    auto n = counter.next(pf);
    if (n && i >= first)
      out.push_back({i, std::move(*n)});
  }
  return out;
}

} // namespace

void ListFormat::ConvertNumbersToText(int32_t) {
  Story &s = t_.text();
  DocumentModel &doc = t_.model();
  auto [first, last] = t_.paragraphIndexes();
  std::vector<Numbered> numbers = NumbersOf(s, doc, first, last);
  // From the last paragraph to the first: inserting text never moves the paragraphs
  // still to be done.
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    ParagraphSpan p = s.paragraph(it->index);
    std::u16string text = it->number.text;
    if (it->number.suffix)
      text.push_back(it->number.suffix);
    const ListLevel level = *it->number.level;
    s.updateParaFormats(it->index, it->index, [&](ParaFormat &pf) {
      // The indents the list gave stay, now as the paragraph's own.
      if (pf.leftIndent == 0 && pf.firstLineIndent == 0) {
        pf.leftIndent = level.indent;
        pf.firstLineIndent = -level.hanging;
      }
      pf.list = 0;
      pf.listLevel = 0;
    });
    if (!text.empty())
      s.replace(p.start, p.start, text, s.charFormatAt(p.end - 1));
  }
}

void ListFormat::RemoveNumbers(int32_t) {
  auto [first, last] = t_.paragraphIndexes();
  t_.text().updateParaFormats(first, last, [](ParaFormat &pf) {
    pf.list = 0;
    pf.listLevel = 0;
  });
}

std::u16string ListFormat::ListString() const {
  auto [first, last] = t_.paragraphIndexes();
  auto numbers = NumbersOf(t_.text(), t_.model(), first, first);
  return numbers.empty() ? u"" : numbers.front().number.text;
}

int32_t ListFormat::ListValue() const {
  auto [first, last] = t_.paragraphIndexes();
  auto numbers = NumbersOf(t_.text(), t_.model(), first, first);
  return numbers.empty() ? 0 : numbers.front().number.value;
}

} // namespace wordproc::om
