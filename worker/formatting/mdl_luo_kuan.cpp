// mdlLuoKuan: the date line of a closing block (落款).
#include <string_view>

#include "worker/formatting/recognisers.h"

namespace quillmark::formatting::mdlLuoKuan {

int IsDateLine(std::u16string_view text) {
  std::u16string_view t = TrimSpaces(text);
  if (t.size() < 7 || t.size() > 12)
    return 0;
  auto has = [&](char16_t c) { return t.find(c) != std::u16string_view::npos; };
  return (has(u'年') && has(u'月')) || has(u'日') ? 1 : 0;
}

} // namespace quillmark::formatting::mdlLuoKuan
