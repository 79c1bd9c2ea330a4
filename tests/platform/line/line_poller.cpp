#include "tests/platform/line/line_poller.h"

#include <poll.h>

#include <algorithm>
#include <array>

namespace line_test {

namespace {

using line::Clock;

int MillisecondsUntil(Clock::time_point moment) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left + 1, 0));  // never wake a little early
}

}  // namespace

bool LinePoller::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto give_up = Clock::now() + patience;
  while (!done() && Clock::now() < give_up) Pass(give_up);
  return done();
}

void LinePoller::RunFor(std::chrono::milliseconds duration) {
  RunUntil([] { return false; }, duration);
}

bool LinePoller::ReceiveAtLeast(std::size_t count, std::chrono::milliseconds patience) {
  return RunUntil([&] { return received_.size() >= count; }, patience);
}

void LinePoller::Pass(Clock::time_point deadline) {
  const auto wake = line_.NextWakeTime();
  const Clock::time_point until = wake ? std::min(*wake, deadline) : deadline;
  pollfd entry{line_.WaitDescriptor(), line_.WaitEvents(), 0};
  const int ready = poll(&entry, 1, MillisecondsUntil(until));
  ++wake_ups_;
  const bool woken = ready > 0 || (wake && Clock::now() >= *wake);
  if (!woken) return;
  line_.Service(ready > 0 ? entry.revents : 0);
  std::array<std::uint8_t, 16> fifo{};
  const std::size_t got = line_.Receive(fifo);
  received_.insert(received_.end(), fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(got));
}

}  // namespace line_test
