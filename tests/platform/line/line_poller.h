#pragma once
// The machine's one wait in miniature, for line tests: poll() on the lines' descriptors for the
// events they ask for, until the earliest wake time; then Attend() with what the poll saw, and
// Receive() as a UART with a 16-byte FIFO pulls. What arrives is kept, line by line; every
// wake-up is counted, so a test can tell a line that rests from one that spins.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/line/line.h"

namespace line_test {

class LinePoller {
 public:
  explicit LinePoller(line::Line& line) : LinePoller(std::vector<line::Line*>{&line}) {}
  // Several lines side by side, as the machine's wait has them.
  explicit LinePoller(std::vector<line::Line*> lines)
      : lines_(std::move(lines)), received_(lines_.size()) {}

  // Passes until `done()` holds, or `patience` has passed; returns done().
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds patience = std::chrono::milliseconds(3000));
  // Passes for `duration`, whatever happens.
  void RunFor(std::chrono::milliseconds duration);
  // Passes until at least `count` bytes have arrived in all, or `patience` has passed.
  bool ReceiveAtLeast(std::size_t count,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(3000));

  // What the first line, or line `index`, delivered.
  std::vector<std::uint8_t>& Received(std::size_t index = 0) { return received_.at(index); }
  // Wake-ups so far: polls that returned because of the line, its wake time, or a deadline.
  int WakeUps() const { return wake_ups_; }

 private:
  void Pass(line::Clock::time_point deadline);

  void Attend(std::size_t index, short revents);

  std::vector<line::Line*> lines_;
  std::vector<std::vector<std::uint8_t>> received_;
  int wake_ups_ = 0;
};

inline constexpr std::chrono::milliseconds kPatience{2000};  // upper bound of the waits below

// What the line delivers within kPatience, polled as above; less when its descriptor closes
// first (a hang-up).
std::vector<std::uint8_t> ReceiveFromLine(line::Line& line, std::size_t count);

// Waits until the line's descriptor shows an event (a hang-up shows as one), within kPatience,
// and leaves it unattended; the poll's revents, 0 when none came.
short WaitForEvent(const line::Line& line);

}  // namespace line_test
