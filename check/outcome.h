#pragma once
// The check's exit code, for the script that runs it.

#include <span>

#include "check/line_record.h"

namespace check {

enum ExitCode : int {
  kAllSending = 0,     // every pass of every line was Sending, and every test passed
  kNotAllSending = 1,  // some line had another verdict, a fault or a failed test, or no pass
  kCouldNotStart = 2,  // a bad option or an unusable line
};

ExitCode OutcomeOf(std::span<const LineRecord> records);

}  // namespace check
