#pragma once
// The job values a full run would fail to convert, found before any document is
// opened: each numeric value is converted the way the operation that reads it
// converts it, and only when the other values make that operation read it.
#include <string>
#include <vector>

#include "common/job_settings.h"

namespace quillmark::worker {

struct ValueProblem {
  std::string values;    // "上边距=abc" (several, ", " between, when they fail together)
  std::string operation; // the operation that would stop there
  std::string message;   // why the value does not convert
};

std::vector<ValueProblem> CheckJobValues(const JobValues &values);

} // namespace quillmark::worker
