#include "platform/dos/delay_deadline.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(DelayDeadline, ChainsBackToBackDelaysAndStartsAfreshAfterAGap) {
  const Clock::time_point t0 = Clock::now();
  const struct {
    const char* what;
    Clock::time_point now;
    std::optional<Clock::time_point> previous;
    std::uint16_t milliseconds;
    Clock::time_point deadline;
  } cases[] = {
      {"the first delay of a run", t0, std::nullopt, 10, t0 + milliseconds(10)},
      {"woken 60 us late: the lateness is not added", t0 + microseconds(60), t0, 1,
       t0 + milliseconds(1)},
      {"the program worked 1.9 ms in between", t0 + microseconds(1900), t0, 10,
       t0 + milliseconds(10)},
      {"after 2 ms or more, from now", t0 + milliseconds(2), t0, 10, t0 + milliseconds(12)},
      {"after a long pause, from now", t0 + milliseconds(500), t0, 900, t0 + milliseconds(1400)},
      {"a zero delay that follows ends where the last one did", t0 + microseconds(30), t0, 0, t0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelayDeadline(c.now, c.previous, c.milliseconds), c.deadline) << c.what;
  }
}

TEST(DelayDeadline, ThirtyThousandOneMillisecondStepsAddUpToThirtySeconds) {
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> previous;
  Clock::time_point now = start;
  for (int step = 0; step < 30000; ++step) {
    previous = DelayDeadline(now, previous, 1);
    now = *previous + microseconds(55);  // every wake-up a little late, as on a real OS
  }
  EXPECT_EQ(*previous - start, milliseconds(30000));
}

}  // namespace
}  // namespace dos
