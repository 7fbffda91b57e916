#pragma once
// Fields: U+0013 code U+0014 result U+0015 in the story text.
#include <cstdint>
#include <string>

#include "wordproc/om/constants.h"
#include "wordproc/om/target.h"

namespace wordproc::om {

class Range;

class Field {
public:
  explicit Field(detail::TextTarget target) : t_(std::move(target)) {} // begin .. end mark
  int32_t Type() const;     // WdFieldType from the code's first word
  om::Range Code() const;   // between the begin mark and the separator
  om::Range Result() const; // between the separator and the end mark
  void Delete();

private:
  detail::TextTarget t_;
};

class Fields {
public:
  explicit Fields(detail::TextTarget target) : t_(std::move(target)) {}
  int32_t Count() const;
  Field Item(int32_t index) const; // 1-based
  // Inserts a field in place of range. The code is the type's keyword followed by
  // text; the result is "1" for page fields, else empty until the field is updated.
  Field Add(const om::Range &range, int32_t type = wdFieldEmpty, std::u16string_view text = u"",
            bool preserveFormatting = false);

private:
  detail::TextTarget t_;
};

} // namespace wordproc::om
