#pragma once
// The check's wait: one ppoll() over the signal pipe and every watched line, with nothing of a
// screen or a PC to run between wake-ups.

#include <poll.h>

#include <vector>

#include "check/pass_wait.h"

namespace dos {
class SignalPipe;
}

namespace check {

class PollWait final : public PassWait {
 public:
  explicit PollWait(dos::SignalPipe& signals) : signals_(signals) {}

  void Watch(Watched& item) override { watched_.push_back(&item); }
  bool WaitUntil(WaitClock::time_point deadline) override;

 private:
  void Sleep(WaitClock::time_point wake);
  void AttendDue(WaitClock::time_point now);

  dos::SignalPipe& signals_;
  std::vector<Watched*> watched_;
  std::vector<pollfd> fds_;       // rebuilt before every sleep: lines close and reopen
  std::vector<Watched*> polled_;  // what fds_ holds after the signal pipe
  bool end_asked_ = false;
};

}  // namespace check
