#include "check/run_summary_of.h"

#include <cmath>
#include <variant>

#include "check/outcome.h"
#include "check/qualify/qualify_report.h"

namespace check {

namespace {

// A test's standing and its few words: failed where the record holding it alone fails its line,
// not measured where it could not run (or, for the rate, could not time the answers).
template <typename Result>
QualificationResult ResultOf(QualificationTest test, const qualify::Outcome<Result>& outcome,
                             const qualify::QualifyRecord& alone, const RunFacts& facts,
                             std::string (*text)(const Result&)) {
  if (const auto* not_run = std::get_if<qualify::NotRun>(&outcome)) {
    return {.test = test, .standing = Standing::kNotMeasured, .text = not_run->why};
  }
  const bool failed = !qualify::QualifyFailures(alone, facts.expected_wiring).empty();
  return {.test = test,
          .standing = failed ? Standing::kFailed : Standing::kPassed,
          .text = text(std::get<Result>(outcome))};
}

std::vector<QualificationResult> QualificationOf(const qualify::QualifyRecord& record,
                                                 const RunFacts& facts) {
  std::vector<QualificationResult> results;
  // Each test weighed by itself: the record with that test alone, its line errors none.
  const auto alone = [](auto&& set) {
    qualify::QualifyRecord one;
    one.line_errors = qualify::NotRun{""};
    set(one);
    return one;
  };
  if (record.rate) {
    QualificationResult rate =
        ResultOf(QualificationTest::kRate, *record.rate,
                 alone([&](qualify::QualifyRecord& one) { one.rate = record.rate; }), facts,
                 &qualify::RateText);
    const auto* measured = std::get_if<qualify::RateResult>(&*record.rate);
    if (measured != nullptr && !measured->measured && rate.standing == Standing::kPassed) {
      rate.standing = Standing::kNotMeasured;
    }
    results.push_back(std::move(rate));
  }
  if (record.stream) {
    results.push_back(
        ResultOf(QualificationTest::kStream, *record.stream,
                 alone([&](qualify::QualifyRecord& one) { one.stream = record.stream; }), facts,
                 &qualify::StreamText));
  }
  if (record.wiring) {
    results.push_back(
        ResultOf(QualificationTest::kWiring, *record.wiring,
                 alone([&](qualify::QualifyRecord& one) { one.wiring = record.wiring; }), facts,
                 &qualify::WiringText));
  }
  if (record.brk) {
    results.push_back(
        ResultOf(QualificationTest::kBreak, *record.brk,
                 alone([&](qualify::QualifyRecord& one) { one.brk = record.brk; }), facts,
                 &qualify::BreakText));
  }
  results.push_back(ResultOf(
      QualificationTest::kLineErrors, record.line_errors,
      alone([&](qualify::QualifyRecord& one) { one.line_errors = record.line_errors; }), facts,
      &qualify::LineErrorsText));
  return results;
}

}  // namespace

RunSummary SummaryOf(std::span<const LineRecord> records, const RunFacts& facts) {
  RunSummary run;
  run.started = facts.started;
  run.elapsed = facts.elapsed;
  run.interrupted = facts.interrupted;
  run.rewritten_every = facts.rewritten_every;
  run.speed = static_cast<std::uint32_t>(std::lround(facts.format.bits_per_second));
  run.framing = qualify::FormatName(facts.format);
  run.lines.reserve(records.size());
  for (const LineRecord& record : records) {
    run.lines.push_back({.name = record.name,
                         .com = record.com,
                         .verdicts = record.verdicts,
                         .lost_probes = record.lost,
                         .round_trips = record.round_trips,
                         .timeline = record.timeline.value_or(VerdictTimeline()),
                         .qualification = QualificationOf(record.qualify, facts),
                         // The line passes as the exit code counts it.
                         .passed = OutcomeOf(std::span(&record, 1)) == kAllSending});
  }
  return run;
}

}  // namespace check
