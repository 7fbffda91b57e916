#pragma once
// The one failure type of the word-processor layer. A call that Word would reject
// (no active document, an index out of range, a value it refuses, a missing or
// unreadable file) throws it; the worker's runs catch it to skip a step.
#include <stdexcept>
#include <string>

namespace quillmark {

class AutomationError : public std::runtime_error {
public:
  explicit AutomationError(const std::string &what) : std::runtime_error(what) {}
};

} // namespace quillmark
