#pragma once
// What the check's passes wait on: one wait over every line under probe, to an absolute
// deadline, that tells each line the moment its input arrived and returns early when the run is
// asked to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT).

#include <chrono>
#include <optional>

namespace check {

using WaitClock = std::chrono::steady_clock;

class Watched {
 public:
  virtual ~Watched() = default;

  // The descriptor to poll and the poll() events to poll it for; -1: nothing to poll now.
  virtual int WaitDescriptor() const = 0;
  virtual short WaitEvents() const = 0;
  // The next moment it wants attention whatever its descriptor shows; nullopt: none.
  virtual std::optional<WaitClock::time_point> NextWakeTime() const = 0;
  // The descriptor showed `revents`, or (with 0) the wake time came; `now` is when the wait
  // woke, as close to the input's arrival as the host can tell.
  virtual void Attend(short revents, WaitClock::time_point now) = 0;
};

class PassWait {
 public:
  virtual ~PassWait() = default;

  // `item` is watched from now on, for as long as the wait lives.
  virtual void Watch(Watched& item) = 0;
  // false when the run was asked to end before `deadline`.
  virtual bool WaitUntil(WaitClock::time_point deadline) = 0;
};

}  // namespace check
