#pragma once
// The intervals of a long run (--every), kept on the thread that started it: once an interval
// has passed, a snapshot that cuts every line's interval at the same pass is asked for from the
// pass board; once every thread has put its lines' cuts there, each line's interval goes to the
// report on standard output and the HTML page is written again from the lines as they stood at
// the cut. This thread alone writes them, so that no two lines' records ever mix.
//
// After the last pass the run's threads are done and each line's last interval, from the latest
// cut to the end, is cut from its record: a line's intervals add up to its final record.

#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "check/check_options.h"
#include "check/line_record.h"
#include "check/pass_board.h"
#include "platform/result.h"
#include "platform/wait/clock.h"

namespace check {

class IntervalKeeper {
 public:
  // `records` give the lines' names, read alone while the run goes on; `report` is the
  // descriptor of the report; `status` where the status line is kept, nullptr for none; the run
  // started at `start`, which was `started` by the calendar.
  IntervalKeeper(const CheckOptions& options, std::span<const LineRecord> records, int report,
                 std::FILE* status, waiting::TimePoint start,
                 std::chrono::system_clock::time_point started);

  // Whenever the run's own thread may act, before anything else there asks the board: writes
  // the intervals of a cut that has come, and asks for the next once it is due. The moment it
  // is next due; nullopt while a cut is on its way, or where the keeper has failed.
  std::optional<waiting::TimePoint> Tick(waiting::TimePoint now, PassBoard& board);

  // Once the run's threads are done: a cut that came after the last Tick is written, since its
  // lines' intervals start after it now.
  void Settle(waiting::TimePoint now, const PassBoard& board);

  // Why the intervals could not be written: the run is to end, and its check to fail.
  const std::optional<platform::Refusal>& Failure() const { return failure_; }

  // Each line's last interval as the report gives it, once the run's threads are done with
  // `records`; nothing for a line that had nothing since its latest cut.
  std::string LastIntervals(std::span<const LineRecord> records) const;

  // How often the HTML page is written while the run goes on, in whole seconds for the page to
  // reload itself as often.
  std::chrono::seconds PageEvery() const;

 private:
  void WriteCut(const PassBoard::Snapshot& snapshot, waiting::TimePoint now);

  const CheckOptions& options_;
  std::span<const LineRecord> records_;
  int report_;
  std::FILE* status_;
  waiting::TimePoint start_;
  std::chrono::system_clock::time_point started_;
  waiting::TimePoint next_;
  bool asked_ = false;
  std::optional<platform::Refusal> failure_;
};

}  // namespace check
