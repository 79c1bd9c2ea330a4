#pragma once
// The machine's console and clock: keyboard, display and millisecond waits, all standing on the
// one wait of the process. The only place the program ever sleeps is WaitUntil, a ppoll() over
// the terminal, the signal pipe and every open line, to an absolute deadline. While it waits the
// machine goes on: lines are serviced, the UARTs pull what arrived, and pending interrupts are
// delivered, so the program's interrupt routine runs during its own waits as it would on a PC.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/console_backend.h"
#include "platform/pc/text_page.h"

namespace pc {
class PcMachine;
}
namespace terminal {
class TerminalView;
}

namespace dos {

class SignalPipe;

// When a delay of `milliseconds` asked for at `now` ends. DOS programs time with back-to-back
// delays and assume their own statements cost nothing, while a wake-up from the OS always comes
// a little late: 30000 waits of 1 ms would each add that lateness. So a delay that follows the
// previous one (due at `previous_deadline`) within 2 ms is measured from where that one was due
// to end, not from when the process woke, and the delays add up to what the program asked.
std::chrono::steady_clock::time_point DelayDeadline(
    std::chrono::steady_clock::time_point now,
    std::optional<std::chrono::steady_clock::time_point> previous_deadline,
    std::uint16_t milliseconds);

class ConsoleHost final : public platform::ConsoleBackend {
 public:
  using Clock = std::chrono::steady_clock;

  ConsoleHost(pc::PcMachine& machine, terminal::TerminalView& view, SignalPipe& signals);

  pc::TextPage& Screen() override { return screen_; }
  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  void DelayMs(std::uint16_t milliseconds) override;

 private:
  enum class Until { kDeadline, kKeyOrDeadline };

  void WaitUntil(std::optional<Clock::time_point> deadline, Until until);
  std::optional<Clock::time_point> EarliestWake(std::optional<Clock::time_point> deadline) const;
  void Sleep(std::optional<Clock::time_point> wake);
  void HandleSignals();
  void ReadTerminal();
  void SettleExpiredKeys(Clock::time_point now);
  void ServiceLines(Clock::time_point now);
  void Flush();

  pc::PcMachine& machine_;
  terminal::TerminalView& view_;
  SignalPipe& signals_;
  pc::TextPage screen_;
  std::deque<std::uint8_t> keys_;
  std::vector<std::uint8_t> decoded_;  // reused buffer between the decoder and keys_
  std::optional<Clock::time_point> last_deadline_;
};

}  // namespace dos
