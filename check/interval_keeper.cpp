#include "check/interval_keeper.h"

#include <algorithm>
#include <vector>

#include "check/interval_report.h"
#include "check/line_interval.h"
#include "check/report_files.h"
#include "check/run_summary_of.h"
#include "check/status_line.h"
#include "platform/files/report_output.h"

namespace check {

namespace {

std::string IntervalRecord(const CheckOptions& options, const LineRecord& line,
                           const LineInterval& interval) {
  return options.json ? IntervalJson(line, interval) : IntervalText(line, interval);
}

}  // namespace

IntervalKeeper::IntervalKeeper(const CheckOptions& options, std::span<const LineRecord> records,
                               int report, std::FILE* status, waiting::TimePoint start,
                               std::chrono::system_clock::time_point started)
    : options_(options),
      records_(records),
      report_(report),
      status_(status),
      start_(start),
      started_(started),
      next_(start + *options.every) {}

std::optional<waiting::TimePoint> IntervalKeeper::Tick(waiting::TimePoint now, PassBoard& board) {
  if (failure_) return std::nullopt;
  if (asked_) {
    const auto taken = board.Taken();
    if (!taken) return std::nullopt;
    asked_ = false;
    WriteCut(*taken, now);
    if (failure_) return std::nullopt;
  }
  if (now < next_) return next_;
  // Refused while the status line's snapshot is on its way: asked again once it has come. Past
  // the last pass, or once the end is asked, the last interval is cut from the records.
  asked_ = board.AskSnapshot(true).has_value();
  if (!asked_) return std::nullopt;
  // A run held up (a stopped process) does not make up for the intervals it missed.
  next_ += *options_.every;
  if (next_ <= now) next_ = now + *options_.every;
  return std::nullopt;
}

void IntervalKeeper::Settle(waiting::TimePoint now, const PassBoard& board) {
  if (failure_ || !asked_) return;
  if (const auto taken = board.Taken()) {
    asked_ = false;
    WriteCut(*taken, now);
  }
}

void IntervalKeeper::WriteCut(const PassBoard::Snapshot& snapshot, waiting::TimePoint now) {
  std::string text;
  std::vector<LineRecord> standings;
  standings.reserve(snapshot.lines.size());
  for (std::size_t i = 0; i < snapshot.lines.size(); ++i) {
    const LineCut* cut = snapshot.lines[i].cut.get();
    // A line's work that keeps no interval has nothing to report but its verdicts; its record
    // is its thread's while the run goes on.
    if (cut == nullptr) {
      LineRecord& standing = standings.emplace_back();
      standing.name = records_[i].name;
      standing.com = records_[i].com;
      standing.verdicts = snapshot.lines[i].verdicts;
      continue;
    }
    text += IntervalRecord(options_, records_[i], cut->interval);
    standings.push_back(cut->standing);
  }
  // A report on the status line's terminal would start in the middle of its row; the status
  // line is shown again below it as soon as this cut is.
  if (status_ != nullptr) {
    std::fputs(StatusLineUpdate("").c_str(), status_);
    std::fflush(status_);
  }
  if (auto written = files::WriteReport(report_, text); !written) {
    failure_ = written.Refused();
    return;
  }
  const RunFacts facts{.started = started_,
                       .elapsed = now - start_,
                       .interrupted = false,
                       .rewritten_every = PageEvery(),
                       .format = options_.qualify.format,
                       .expected_wiring = options_.qualify.expected_wiring};
  if (auto written = WriteHtmlFile(options_, SummaryOf(standings, facts)); !written) {
    failure_ = written.Refused();
  }
}

std::string IntervalKeeper::LastIntervals(std::span<const LineRecord> records) const {
  std::string text;
  for (const LineRecord& record : records) {
    LineRecord line = record;
    const LineInterval interval = CutInterval(line, record.line_errors);
    if (!interval.Empty()) text += IntervalRecord(options_, record, interval);
  }
  return text;
}

std::chrono::seconds IntervalKeeper::PageEvery() const {
  return std::max(std::chrono::seconds(1),
                  std::chrono::ceil<std::chrono::seconds>(*options_.every));
}

}  // namespace check
