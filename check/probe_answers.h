#pragma once
// Which probe a byte coming back answers, for the round trip from the probe's write to its
// answer's arrival. Every probe is the same byte, so the bytes themselves cannot tell. A line
// that answers is taken to answer each probe once and in order (an echoing far end, a loopback
// plug), so a byte answers the oldest probe still waiting: that is what shows a line whose
// answers come later than the next probe, such as a USB adapter holding bytes for its latency
// timer. Two things upset that order, and both are read from the timing:
//   - a probe unanswered for kLongestRoundTrip is taken as lost;
//   - a line that starts answering after a silence longer than that has lost the probes sent
//     meanwhile, so its first answer is for the latest probe.
// Round trips longer than kLongestRoundTrip are therefore not measured.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "check/round_trips.h"

namespace check {

class ProbeAnswers {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kLongestRoundTrip{100};

  void Sent(Clock::time_point when);
  // The latest probe's pass was judged Short with its answer still to come.
  void JudgedShort();
  // `count` bytes came in at `when`; the round trip of each probe they answer goes to `trips`.
  // A byte that no probe waits for (noise, a second byte of one answer) answers nothing.
  // Returns how many of the probes answered had their pass judged Short: answers that came
  // too late for it.
  std::size_t Arrived(Clock::time_point when, std::size_t count, RoundTrips& trips);

 private:
  struct Waiting {
    Clock::time_point sent;
    bool judged_short = false;
  };

  void ForgetLost(Clock::time_point now);

  std::deque<Waiting> waiting_;
  std::optional<Clock::time_point> last_heard_;  // the last arrival, or the first probe
};

}  // namespace check
