#pragma once
// The model the report files are drawn from, made of the lines' records: at the end of the run,
// or from the records as they stood at an interval's cut while it goes on.

#include <chrono>
#include <optional>
#include <span>

#include "check/line_record.h"
#include "check/qualify/line_format.h"
#include "check/qualify/wiring.h"
#include "check/run_summary.h"

namespace check {

struct RunFacts {
  std::chrono::system_clock::time_point started;
  std::chrono::nanoseconds elapsed{};
  bool interrupted = false;
  // Set while the run goes on: the page is written again this often.
  std::optional<std::chrono::seconds> rewritten_every;
  // The speed and framing every line was set to, and the wiring a line had to have.
  qualify::LineFormat format{};
  std::optional<qualify::WiringMap> expected_wiring;
};

RunSummary SummaryOf(std::span<const LineRecord> records, const RunFacts& facts);

}  // namespace check
