#include "check/line_interval.h"

#include <utility>

namespace check {

namespace {

using probe::Verdict;

qualify::LineErrorCounts CountsOf(const line::LineErrorCounts& counts) {
  return {.frame = counts.frame,
          .parity = counts.parity,
          .overrun = counts.overrun,
          .buffer_overrun = counts.buffer_overrun,
          .brk = counts.brk};
}

VerdictCounts Between(const VerdictCounts& before, const VerdictCounts& after) {
  VerdictCounts change;
  for (std::size_t i = 0; i < change.counts.size(); ++i) {
    change.counts[i] = after.counts[i] - before.counts[i];
  }
  return change;
}

}  // namespace

bool LineInterval::Empty() const {
  const bool no_errors = !line_errors || *line_errors == qualify::LineErrorCounts{};
  return verdicts.Total() == 0 && round_trips.Count() == 0 && lost == 0 && no_errors;
}

VerdictCounts CountsOf(const VerdictTally& verdicts) {
  VerdictCounts counts;
  for (const Verdict verdict : {Verdict::kSending, Verdict::kShort, Verdict::kFailure}) {
    counts.Add(verdict, verdicts.Of(verdict));
  }
  return counts;
}

LineInterval CutInterval(LineRecord& record, const line::LineErrorReading& line_errors) {
  IntervalStart& start = record.interval;
  const VerdictCounts verdicts = CountsOf(record.verdicts);
  LineInterval interval{.from_pass = start.passes + 1,
                        .to_pass = record.verdicts.Passes(),
                        .verdicts = Between(start.verdicts, verdicts),
                        .round_trips = start.round_trips
                                           ? std::exchange(*start.round_trips, RoundTrips{})
                                           : RoundTrips{},
                        .lost = record.lost - start.lost,
                        .line_errors = std::nullopt,
                        .line_errors_why = nullptr};
  // Counts only where the line gave them at both ends: a remote line that lost its server in
  // between has no change to tell.
  if (start.line_errors.counts && line_errors.counts) {
    interval.line_errors =
        qualify::CountsBetween(CountsOf(*start.line_errors.counts), CountsOf(*line_errors.counts));
  } else {
    interval.line_errors_why = line_errors.why != nullptr         ? line_errors.why
                               : start.line_errors.why != nullptr ? start.line_errors.why
                                                                  : "the line gave no counts";
  }
  start.passes = record.verdicts.Passes();
  start.verdicts = verdicts;
  start.lost = record.lost;
  start.line_errors = line_errors;
  return interval;
}

}  // namespace check
