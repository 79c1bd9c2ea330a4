#pragma once
// A line's interval of a long run (--every): the passes since the one before it and what came
// of them. Every line is cut at the same pass, on the thread that runs it, and once more after
// the last pass, so that a line's intervals add up to its whole run.

#include <cstdint>
#include <optional>

#include "check/line_record.h"
#include "check/qualify/line_errors.h"
#include "check/round_trips.h"
#include "check/verdict_timeline.h"
#include "platform/line/line.h"

namespace check {

struct LineInterval {
  std::uint64_t from_pass = 1;  // counted from 1
  std::uint64_t to_pass = 0;    // from_pass - 1 where it holds no pass
  VerdictCounts verdicts;
  RoundTrips round_trips;  // the answers that came back in it, where the record keeps them
  std::uint64_t lost = 0;
  // The change of the line's error counts over it; nullopt where the line counts none, and
  // `line_errors_why` says why.
  std::optional<qualify::LineErrorCounts> line_errors;
  const char* line_errors_why = nullptr;

  // Nothing at all happened in it.
  bool Empty() const;
};

// The record's verdicts as counts, for a sum of intervals to be compared with.
VerdictCounts CountsOf(const VerdictTally& verdicts);

// The interval that ends now, with the line's error counts `line_errors` as read now; the next
// one starts from here. A probe counts as lost in the interval where it was found lost.
LineInterval CutInterval(LineRecord& record, const line::LineErrorReading& line_errors);

}  // namespace check
