#pragma once
// A whole check: every line probed on one grid of passes, one every 10 ms, until the passes
// asked for are done or the run is asked to end; then the report. A few lines are run by the
// calling thread in the machine's wait; more than one thread carries are dealt out to threads of
// their own, each with a wait of its own and a share of the lines in the run's order, sharing
// nothing with the others but the pass board between two passes. The calling thread then keeps
// the status line and passes a request to end on to them.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "check/check_options.h"
#include "check/interval_keeper.h"
#include "check/line_record.h"
#include "check/line_share.h"
#include "check/pass_board.h"
#include "check/status_line_keeper.h"
#include "platform/line/device_list.h"
#include "platform/line/line.h"
#include "platform/result.h"
#include "platform/wait/doorbell.h"
#include "platform/wait/wait.h"

namespace check {

// Lines one thread carries with its passes on time and each answer read as it comes: writing a
// probe to a line costs some 5 us of the thread's time, so its writes of a pass take a quarter
// of a millisecond at most, within what an answer itself takes.
inline constexpr std::size_t kLinesPerThread = 48;

// The threads for `lines` lines: `asked` (--threads) where given, else as many as the lines need
// at kLinesPerThread each, no more than there are `processors`; never more than the lines.
std::size_t ThreadsFor(std::size_t lines, unsigned processors, std::optional<std::size_t> asked);

class CheckRun {
 public:
  // `lines` are open, one for each of `options.lines` and in their order, and outlive the run;
  // `wait` is the calling thread's, where whoever booted the machine watches its signals.
  // `status`: where the status line is kept up to date, nullptr for none.
  CheckRun(const CheckOptions& options, std::span<const std::unique_ptr<line::Line>> lines,
           waiting::Wait& wait, std::FILE* status);
  ~CheckRun();
  CheckRun(const CheckRun&) = delete;
  CheckRun& operator=(const CheckRun&) = delete;

  // false when the run was asked to end before its last pass; the sentence when its threads
  // could not be started. `intervals`, where given, keeps the run's intervals: the run ends
  // early where it fails.
  platform::Result<bool> Run(IntervalKeeper* intervals = nullptr);
  std::span<const LineRecord> Records() const { return records_; }
  std::size_t Threads() const { return threads_; }

 private:
  // A thread of its own, with its share of the lines.
  struct Worker {
    std::unique_ptr<waiting::Wait> wait;
    std::unique_ptr<waiting::Doorbell> end_bell;  // the run asks it to end
    std::unique_ptr<LineShare> share;
    std::thread thread;
    std::atomic<bool> done{false};
    bool whole = false;
  };

  std::vector<std::unique_ptr<LineWork>> WorksFor(std::size_t first, std::size_t count,
                                                  waiting::Wait& wait);
  bool RunHere();
  platform::Result<bool> RunThreads();
  platform::Status StartWorkers(PassBoard& board);
  // Every thread asked to end after the latest pass any has come to.
  void EndWorkers(PassBoard& board);
  bool AllDone() const;
  // What the run's own thread keeps while it goes on, the intervals first: they ask the board
  // for a cut, which the status line shows too, where the status line's asking could not. The
  // moment either is next due.
  std::optional<waiting::TimePoint> Keep(PassBoard& board, std::optional<StatusLineKeeper>& status);

  const CheckOptions& options_;
  std::span<const std::unique_ptr<line::Line>> lines_;
  waiting::Wait& wait_;
  std::FILE* status_;
  std::size_t threads_;
  std::vector<LineRecord> records_;  // never resized after construction: the lines' works point
                                     // into it, each line's from one thread alone
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<waiting::Doorbell> run_bell_;  // a worker is done, or a snapshot has come
  IntervalKeeper* intervals_ = nullptr;
};

// The record a line starts with: its name and port, and what the host knows of its device;
// `modem_manager_runs` as line::ModemManagerRuns found it.
LineRecord RecordFor(const CheckLine& line, bool modem_manager_runs,
                     const line::DeviceListRoots& roots = {});

// Runs the check and writes its report to the descriptor `report`; the exit code of the check,
// or the sentence saying why it could not run or its report could not be written.
platform::Result<int> RunCheck(const CheckOptions& options,
                               std::span<const std::unique_ptr<line::Line>> lines,
                               waiting::Wait& wait, int report, std::FILE* status);

}  // namespace check
