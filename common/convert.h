#pragma once
// Conversions of job values. Every job value is text; an operation converts the
// values it needs at the moment it uses them, and a value that does not convert
// throws ConversionError there (the run then skips the rest of that operation).
// The rules are those of Visual Basic's CSng, CDbl, CInt and CLng on decimal text:
// surrounding white space, an optional sign, digits with an optional fraction and
// an optional exponent ("  -1.5e2 "); integers round half to even.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/automation_error.h"

namespace quillmark {

// Text that does not convert to the number asked for. It carries the text itself,
// so that a run can tell which job value it was.
class ConversionError : public AutomationError {
public:
  ConversionError(std::string_view text, const std::string &what)
      : AutomationError(what), text_(text) {}
  const std::string &Text() const { return text_; }

private:
  std::string text_;
};

float ToSingle(std::string_view text);
double ToDouble(std::string_view text);
int16_t ToInt16(std::string_view text);
int32_t ToInt32(std::string_view text);

// Rounds a computed value to the nearest integer, ties to the even neighbour, as
// Visual Basic does when it stores a Single or Double into an Integer. Throws
// AutomationError when the result does not fit (or the value is not finite).
int16_t RoundHalfEvenToInt16(double value);

} // namespace quillmark
