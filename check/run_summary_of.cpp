#include "check/run_summary_of.h"

#include "check/outcome.h"

namespace check {

RunSummary SummaryOf(std::span<const LineRecord> records, const RunFacts& facts) {
  RunSummary run;
  run.started = facts.started;
  run.elapsed = facts.elapsed;
  run.interrupted = facts.interrupted;
  run.rewritten_every = facts.rewritten_every;
  run.lines.reserve(records.size());
  for (const LineRecord& record : records) {
    run.lines.push_back({.name = record.name,
                         .com = record.com,
                         .verdicts = record.verdicts,
                         .lost_probes = record.lost,
                         .round_trips = record.round_trips,
                         .timeline = record.timeline.value_or(VerdictTimeline()),
                         .qualification = {},
                         // The line passes as the exit code counts it.
                         .passed = OutcomeOf(std::span(&record, 1)) == kAllSending});
  }
  return run;
}

}  // namespace check
