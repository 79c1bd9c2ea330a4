#pragma once
// One thread's share of a check's lines: what each of them does over the run, watched in the
// thread's own wait, and the passes over them on the grid every thread of the run keeps to, so
// that a verdict means the same on every line whichever thread judged it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "check/line_work.h"
#include "check/pass_board.h"
#include "platform/wait/wait.h"

namespace check {

// Where the run's passes lie: the slot of the first, then one every kPassPeriod, and how many
// there are (0: until the end is asked); none at all where the probe was not asked for.
struct PassGrid {
  waiting::TimePoint first_slot;
  std::uint64_t passes = 0;
  bool probe = true;
};

class LineShare {
 public:
  // Thread `thread` of the board, with the lines from `first_line` on in the run's order, each
  // doing its `works`, watched in `wait`.
  LineShare(std::size_t thread, std::size_t first_line,
            std::vector<std::unique_ptr<LineWork>> works, waiting::Wait& wait);

  // The passes, until the grid's are done or the end asked on the board comes; then, unless the
  // end came, every line's tests beyond the probe, side by side; then every line is finished.
  // `after_pass` runs after each pass is judged. False when the end came first.
  bool Run(const PassGrid& grid, PassBoard& board, const std::function<void()>& after_pass = {});

 private:
  // Waits out the pass under way, which follows `passes` judged ones; false when the end cuts it
  // off.
  bool WaitOutPass(waiting::TimePoint deadline, std::uint64_t passes, PassBoard& board);
  // `cut`: the tallies end the lines' intervals.
  void PutTallies(PassBoard& board, bool cut);
  // Until every line's tests are done; false when the end is asked first.
  bool RunTests();

  std::size_t thread_;
  std::size_t first_line_;
  std::vector<std::unique_ptr<LineWork>> works_;
  waiting::Wait& wait_;
};

}  // namespace check
