#include "tests/platform/line/line_poller.h"

#include <poll.h>

#include <algorithm>
#include <array>

namespace line_test {

namespace {

using Clock = std::chrono::steady_clock;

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
  return RunUntil([&] { return received_.front().size() >= count; }, patience);
}

void LinePoller::Pass(Clock::time_point deadline) {
  Clock::time_point until = deadline;
  std::vector<pollfd> entries;
  for (const line::Line* line : lines_) {
    if (const auto wake = line->NextWakeTime()) until = std::min(until, *wake);
    entries.push_back({line->WaitDescriptor(), line->WaitEvents(), 0});
  }
  const int ready = poll(entries.data(), entries.size(), MillisecondsUntil(until));
  ++wake_ups_;
  const Clock::time_point now = Clock::now();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto wake = lines_[i]->NextWakeTime();
    const bool woken = (ready > 0 && entries[i].revents != 0) || (wake && now >= *wake);
    if (woken) Attend(i, ready > 0 ? entries[i].revents : 0);
  }
}

void LinePoller::Attend(std::size_t index, short revents) {
  line::Line& line = *lines_[index];
  line.Attend(revents, Clock::now());
  std::array<std::uint8_t, 16> fifo{};
  const std::size_t got = line.Receive(fifo);
  received_[index].insert(received_[index].end(), fifo.begin(),
                          fifo.begin() + static_cast<std::ptrdiff_t>(got));
}

std::vector<std::uint8_t> ReceiveFromLine(line::Line& line, std::size_t count) {
  LinePoller poller(line);
  poller.RunUntil([&] { return poller.Received().size() >= count || line.WaitDescriptor() < 0; },
                  kPatience);
  return poller.Received();
}

short WaitForEvent(const line::Line& line) {
  if (line.WaitDescriptor() < 0) return 0;
  pollfd watch{line.WaitDescriptor(), POLLIN, 0};
  return poll(&watch, 1, MillisecondsUntil(Clock::now() + kPatience)) > 0 ? watch.revents : 0;
}

}  // namespace line_test
