#include "check/poll_wait.h"

#include <time.h>

#include <algorithm>

#include "platform/dos/signals.h"

namespace check {

namespace {

timespec ToTimespec(WaitClock::duration duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

bool PollWait::WaitUntil(WaitClock::time_point deadline) {
  while (!end_asked_) {
    const WaitClock::time_point now = WaitClock::now();
    if (now >= deadline) {
      // Whatever was due by the deadline counts before it, however late the wake-up came.
      AttendDue(now);
      return true;
    }
    WaitClock::time_point wake = deadline;
    for (const Watched* item : watched_) {
      if (const auto moment = item->NextWakeTime()) wake = std::min(wake, *moment);
    }
    Sleep(wake);
    AttendDue(WaitClock::now());
  }
  return false;
}

void PollWait::Sleep(WaitClock::time_point wake) {
  fds_.clear();
  polled_.clear();
  fds_.push_back({signals_.ReadDescriptor(), POLLIN, 0});
  for (Watched* item : watched_) {
    const int descriptor = item->WaitDescriptor();
    if (descriptor < 0) continue;
    fds_.push_back({descriptor, item->WaitEvents(), 0});
    polled_.push_back(item);
  }
  const timespec timeout = ToTimespec(std::max(wake - WaitClock::now(), WaitClock::duration()));
  if (ppoll(fds_.data(), fds_.size(), &timeout, nullptr) <= 0) return;

  const WaitClock::time_point woke = WaitClock::now();
  if (fds_[0].revents != 0) {
    for (const int signal_number : signals_.Drain()) {
      if (!dos::IsResize(signal_number)) end_asked_ = true;
    }
  }
  for (std::size_t i = 0; i < polled_.size(); ++i) {
    if (fds_[i + 1].revents != 0) polled_[i]->Attend(fds_[i + 1].revents, woke);
  }
}

void PollWait::AttendDue(WaitClock::time_point now) {
  for (Watched* item : watched_) {
    const auto wake = item->NextWakeTime();
    if (wake && *wake <= now) item->Attend(0, now);
  }
}

}  // namespace check
