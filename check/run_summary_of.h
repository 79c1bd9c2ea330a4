#pragma once
// The model the report files are drawn from, made of the lines' records: at the end of the run,
// or from the records as they stood at an interval's cut while it goes on.

#include <chrono>
#include <optional>
#include <span>

#include "check/line_record.h"
#include "check/run_summary.h"

namespace check {

struct RunFacts {
  std::chrono::system_clock::time_point started;
  std::chrono::nanoseconds elapsed{};
  bool interrupted = false;
  // Set while the run goes on: the page is written again this often.
  std::optional<std::chrono::seconds> rewritten_every;
};

RunSummary SummaryOf(std::span<const LineRecord> records, const RunFacts& facts);

}  // namespace check
