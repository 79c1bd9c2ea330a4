#include "check/check_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "check/json_report.h"
#include "check/line_qualifier.h"
#include "check/outcome.h"
#include "check/report_files.h"
#include "check/run_summary_of.h"
#include "check/status_line_keeper.h"
#include "check/text_report.h"
#include "platform/files/report_output.h"
#include "platform/wait/processors.h"

namespace check {

namespace {

// A request to end that comes from the run itself, not from a signal.
constexpr int kEndedByTheRun = 0;

platform::Refusal CannotStart(std::size_t threads, const std::string& reason) {
  return platform::Refuse("cannot start " + std::to_string(threads) +
                          " threads for the lines (" + reason +
                          "); give fewer by --threads=N, down to 1.");
}

std::vector<std::string> NamesOf(std::span<const LineRecord> records) {
  std::vector<std::string> names;
  names.reserve(records.size());
  for (const LineRecord& record : records) names.push_back(record.name);
  return names;
}

}  // namespace

std::size_t ThreadsFor(std::size_t lines, unsigned processors, std::optional<std::size_t> asked) {
  const std::size_t most = std::max<std::size_t>(lines, 1);
  if (asked) return std::clamp<std::size_t>(*asked, 1, most);
  const std::size_t needed = (lines + kLinesPerThread - 1) / kLinesPerThread;
  return std::clamp<std::size_t>(needed, 1, std::max(processors, 1U));
}

LineRecord RecordFor(const CheckLine& line, bool modem_manager_runs,
                     const line::DeviceListRoots& roots) {
  LineRecord record;
  record.name = line.name;
  record.com = line.com;
  if (line.choice.kind != dos::LineKind::kDevice) return record;
  const auto device = line::DescribeSerialDevice(line.choice.device, modem_manager_runs, roots);
  if (!device) return record;
  record.usb_adapter = device->usb.has_value();
  record.latency_timer = device->latency_timer;
  record.modem_manager_may_probe = device->modem_manager_may_probe;
  return record;
}

CheckRun::CheckRun(const CheckOptions& options, std::span<const std::unique_ptr<line::Line>> lines,
                   waiting::Wait& wait, std::FILE* status)
    : options_(options),
      lines_(lines),
      wait_(wait),
      status_(status),
      threads_(ThreadsFor(lines.size(), waiting::ProcessorsToRunOn(), options.threads)) {
  records_.reserve(options.lines.size());
  const bool modem_manager_runs = line::ModemManagerRuns();
  for (const CheckLine& line : options.lines) {
    records_.push_back(RecordFor(line, modem_manager_runs));
    if (options.every) records_.back().interval.round_trips.emplace();
    if (!options.html.empty()) records_.back().timeline.emplace();
  }
}

CheckRun::~CheckRun() {
  for (const auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  if (run_bell_) wait_.Unwatch(*run_bell_);
}

platform::Result<bool> CheckRun::Run(IntervalKeeper* intervals) {
  intervals_ = intervals;
  if (threads_ == 1) return RunHere();
  return RunThreads();
}

std::vector<std::unique_ptr<LineWork>> CheckRun::WorksFor(std::size_t first, std::size_t count,
                                                          waiting::Wait& wait) {
  std::vector<std::unique_ptr<LineWork>> works;
  works.reserve(count);
  for (std::size_t i = first; i < first + count; ++i) {
    works.push_back(std::make_unique<LineQualifier>(*lines_[i], options_.lines[i].choice,
                                                    records_[i], options_, wait));
  }
  return works;
}

bool CheckRun::RunHere() {
  PassBoard board(lines_.size(), 1, options_.passes);
  LineShare share(0, 0, WorksFor(0, lines_.size(), wait_), wait_);
  std::optional<StatusLineKeeper> keeper;
  if (status_ != nullptr) keeper.emplace(status_, options_.passes, NamesOf(records_));
  const PassGrid grid{.first_slot = wait_.Now(),
                      .passes = options_.passes,
                      .probe = options_.qualify.tests.Has(qualify::LineTest::kProbe)};
  const bool whole = share.Run(grid, board, [&] {
    Keep(board, keeper);
    if (intervals_ && intervals_->Failure()) board.AskEnd();
  });
  if (keeper) keeper->Clear();
  return whole;
}

platform::Result<bool> CheckRun::RunThreads() {
  bool rung = false;
  run_bell_ = waiting::Doorbell::Make([&rung] { rung = true; });
  if (!run_bell_) return CannotStart(threads_, std::strerror(errno));
  wait_.Watch(*run_bell_);
  PassBoard board(lines_.size(), threads_, options_.passes, [this] { run_bell_->Ring(); });
  // The lines in the run's order, a share of them to each thread, the first ones a line more.
  std::size_t first = 0;
  for (std::size_t t = 0; t < threads_; ++t) {
    const std::size_t count = lines_.size() / threads_ + (t < lines_.size() % threads_ ? 1 : 0);
    auto worker = std::make_unique<Worker>();
    worker->wait = std::make_unique<waiting::Wait>(wait_.TheClock());
    waiting::Wait& own = *worker->wait;
    worker->end_bell = waiting::Doorbell::Make([&own] { own.RequestEnd(kEndedByTheRun); });
    if (!worker->end_bell) return CannotStart(threads_, std::strerror(errno));
    own.Watch(*worker->end_bell);
    worker->share = std::make_unique<LineShare>(t, first, WorksFor(first, count, own), own);
    workers_.push_back(std::move(worker));
    first += count;
  }
  if (auto started = StartWorkers(board); !started) {
    for (const auto& worker : workers_) {
      if (worker->thread.joinable()) worker->thread.join();
    }
    return platform::Refuse(started.Why());
  }

  std::optional<StatusLineKeeper> keeper;
  if (status_ != nullptr) keeper.emplace(status_, options_.passes, NamesOf(records_));
  bool ending = false;
  for (;;) {
    const auto due = Keep(board, keeper);
    if (intervals_ && intervals_->Failure() && !std::exchange(ending, true)) EndWorkers(board);
    if (AllDone()) break;
    const auto woke = wait_.WaitFor([&rung] { return std::exchange(rung, false); }, due);
    if (woke == waiting::Wait::Woke::kEndAsked) EndWorkers(board);
  }
  bool whole = true;
  for (const auto& worker : workers_) {
    worker->thread.join();
    whole = whole && worker->whole;
  }
  if (intervals_) intervals_->Settle(wait_.Now(), board);
  if (keeper) keeper->Clear();
  return whole;
}

// Every thread on the same grid, from the moment the last share is ready. Those that started
// before one could not are ended again.
platform::Status CheckRun::StartWorkers(PassBoard& board) {
  const PassGrid grid{.first_slot = wait_.Now(),
                      .passes = options_.passes,
                      .probe = options_.qualify.tests.Has(qualify::LineTest::kProbe)};
  for (const auto& worker : workers_) {
    try {
      worker->thread = std::thread([this, &worker = *worker, &board, grid] {
        worker.whole = worker.share->Run(grid, board);
        worker.done.store(true, std::memory_order_release);
        run_bell_->Ring();
      });
    } catch (const std::system_error& error) {
      EndWorkers(board);
      return CannotStart(threads_, error.code().message());
    }
  }
  return platform::Done{};
}

void CheckRun::EndWorkers(PassBoard& board) {
  board.AskEnd();
  for (const auto& worker : workers_) worker->end_bell->Ring();
}

std::optional<waiting::TimePoint> CheckRun::Keep(PassBoard& board,
                                                 std::optional<StatusLineKeeper>& status) {
  const waiting::TimePoint now = wait_.Now();
  const auto intervals_due = intervals_ ? intervals_->Tick(now, board) : std::nullopt;
  const auto status_due = status ? status->Tick(now, board) : std::nullopt;
  if (!intervals_due || !status_due) return intervals_due ? intervals_due : status_due;
  return std::min(*intervals_due, *status_due);
}

bool CheckRun::AllDone() const {
  return std::all_of(workers_.begin(), workers_.end(), [](const auto& worker) {
    return worker->done.load(std::memory_order_acquire);
  });
}

platform::Result<int> RunCheck(const CheckOptions& options,
                               std::span<const std::unique_ptr<line::Line>> lines,
                               waiting::Wait& wait, int report, std::FILE* status) {
  const waiting::TimePoint start = wait.Now();
  const auto started = std::chrono::system_clock::now();
  CheckRun run(options, lines, wait, status);
  std::optional<IntervalKeeper> intervals;
  if (options.every) intervals.emplace(options, run.Records(), report, status, start, started);
  const auto whole = run.Run(intervals ? &*intervals : nullptr);
  if (!whole) return platform::Refuse(whole.Why());
  if (intervals && intervals->Failure()) return *intervals->Failure();
  const bool interrupted = !whole.Value();
  std::string text = intervals ? intervals->LastIntervals(run.Records()) : std::string();
  // The text's interval lines stand apart from the blocks of the final report.
  if (!options.json && options.every) text += "\n";
  text += options.json ? JsonReport(run.Records(), interrupted)
                       : TextReport(run.Records(), interrupted);
  if (auto written = files::WriteReport(report, text); !written) return written.Refused();
  const RunFacts facts{.started = started,
                       .elapsed = wait.Now() - start,
                       .interrupted = interrupted,
                       .rewritten_every = std::nullopt,
                       .format = options.qualify.format,
                       .expected_wiring = options.qualify.expected_wiring};
  if (auto written = WriteReportFiles(options, SummaryOf(run.Records(), facts)); !written) {
    return written.Refused();
  }
  return static_cast<int>(OutcomeOf(run.Records()));
}

}  // namespace check
