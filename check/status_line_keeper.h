#pragma once
// The status line of a run, kept up to date on a terminal a few times a second from snapshots of
// every line: one is asked for from the pass board once the interval has passed, and shown once
// every thread has put its lines' tallies there.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "check/pass_board.h"
#include "platform/wait/clock.h"

namespace check {

inline constexpr std::chrono::milliseconds kStatusInterval{250};

class StatusLineKeeper {
 public:
  // `names`: the lines' names in the run's order.
  StatusLineKeeper(std::FILE* out, std::uint64_t planned, std::vector<std::string> names);

  // Whenever the run's own thread may act: shows a snapshot that has come, and asks for the next
  // once it is due. The moment it is next due; nullopt while a snapshot is on its way, or when
  // none can come any more.
  std::optional<waiting::TimePoint> Tick(waiting::TimePoint now, PassBoard& board);
  // The row cleared for what follows on the terminal.
  void Clear();

 private:
  std::FILE* out_;
  std::uint64_t planned_;
  std::vector<std::string> names_;
  std::optional<waiting::TimePoint> next_;  // nullopt: due at once
  bool asked_ = false;
  bool over_ = false;  // no snapshot can be taken any more
};

}  // namespace check
