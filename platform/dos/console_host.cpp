#include "platform/dos/console_host.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/dos/exit_chain.h"
#include "platform/dos/signals.h"
#include "platform/line/line.h"
#include "platform/pc/pc_machine.h"
#include "platform/terminal/terminal_view.h"

namespace dos {

namespace {

using pc::kComPorts;

// How soon after the previous delay's end a new one counts as following it.
constexpr auto kBackToBack = std::chrono::milliseconds(2);

// Run-time error "disk write error": the terminal no longer takes output.
constexpr int kWriteFault = 101;

timespec ToTimespec(ConsoleHost::Clock::duration duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

ConsoleHost::ConsoleHost(pc::PcMachine& machine, terminal::TerminalView& view, SignalPipe& signals)
    : machine_(machine), view_(view), signals_(signals) {}

bool ConsoleHost::KeyWaiting() {
  machine_.DeliverPendingInterrupt();
  SettleExpiredKeys(Clock::now());
  return !keys_.empty();
}

std::uint8_t ConsoleHost::ReadKey() {
  WaitUntil(std::nullopt, Until::kKeyOrDeadline);
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

ConsoleHost::Clock::time_point DelayDeadline(
    ConsoleHost::Clock::time_point now,
    std::optional<ConsoleHost::Clock::time_point> previous_deadline, std::uint16_t milliseconds) {
  const bool follows = previous_deadline && now - *previous_deadline < kBackToBack;
  return (follows ? *previous_deadline : now) + std::chrono::milliseconds(milliseconds);
}

void ConsoleHost::DelayMs(std::uint16_t milliseconds) {
  const Clock::time_point deadline = DelayDeadline(Clock::now(), last_deadline_, milliseconds);
  WaitUntil(deadline, Until::kDeadline);
  last_deadline_ = deadline;
}

void ConsoleHost::WaitUntil(std::optional<Clock::time_point> deadline, Until until) {
  for (;;) {
    machine_.DeliverPendingInterrupt();
    if (until == Until::kKeyOrDeadline && !keys_.empty()) return;
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) return;
    Flush();
    Sleep(EarliestWake(deadline));
    const Clock::time_point woke = Clock::now();
    SettleExpiredKeys(woke);
    ServiceLines(woke);
  }
}

std::optional<ConsoleHost::Clock::time_point> ConsoleHost::EarliestWake(
    std::optional<Clock::time_point> deadline) const {
  std::optional<Clock::time_point> wake = deadline;
  const auto consider = [&wake](std::optional<Clock::time_point> moment) {
    if (moment && (!wake || *moment < *wake)) wake = moment;
  };
  consider(view_.KeyDeadline());
  for (int com = 1; com <= kComPorts; ++com) {
    consider(machine_.ComLine(com).NextWakeTime());
    // A UART held back by its line's speed is not watched (see Sleep); it is due to look again.
    consider(machine_.NextInputTime(com));
  }
  return wake;
}

void ConsoleHost::Sleep(std::optional<Clock::time_point> wake) {
  // A handful of entries on the stack: building them costs less than keeping them in step with
  // lines that close and reopen.
  std::array<pollfd, 2 + kComPorts> fds{};
  std::array<int, 2 + kComPorts> com_of{};
  fds[0] = {signals_.ReadDescriptor(), POLLIN, 0};
  fds[1] = {view_.InputDescriptor(), POLLIN, 0};
  std::size_t count = 2;
  for (int com = 1; com <= kComPorts; ++com) {
    // A line whose UART takes nothing now (no room, or its speed could not have carried more
    // yet) keeps its input readable: watching it would spin.
    const int descriptor = machine_.WantsInput(com) ? machine_.ComLine(com).WaitDescriptor() : -1;
    if (descriptor < 0) continue;
    com_of[count] = com;
    fds[count++] = {descriptor, machine_.ComLine(com).WaitEvents(), 0};
  }

  timespec timeout{};
  timespec* timeout_pointer = nullptr;
  if (wake) {
    timeout = ToTimespec(std::max(*wake - Clock::now(), Clock::duration::zero()));
    timeout_pointer = &timeout;
  }
  const int ready = ppoll(fds.data(), count, timeout_pointer, nullptr);
  if (ready <= 0) return;  // time is up, or a signal came in: both are looked at by the caller

  if (fds[0].revents != 0) HandleSignals();
  if (fds[1].revents != 0) ReadTerminal();
  for (std::size_t i = 2; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    machine_.ComLine(com_of[i]).Service();
    machine_.PullLine(com_of[i]);
  }
}

void ConsoleHost::HandleSignals() {
  for (const int signal_number : signals_.Drain()) {
    if (IsResize(signal_number)) {
      view_.Resize();
    } else {
      EndOnSignal(signal_number);
    }
  }
}

void ConsoleHost::ReadTerminal() {
  decoded_.clear();
  const bool open = view_.ReadKeys(decoded_);
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
  // The terminal went away: end as a hang-up would, through the exit chain.
  if (!open) EndOnSignal(SIGHUP);
}

void ConsoleHost::SettleExpiredKeys(Clock::time_point now) {
  const auto key_deadline = view_.KeyDeadline();
  if (!key_deadline || now < *key_deadline) return;
  decoded_.clear();
  view_.ExpireKeys(decoded_);
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
}

void ConsoleHost::ServiceLines(Clock::time_point now) {
  for (int com = 1; com <= kComPorts; ++com) {
    line::Line& line = machine_.ComLine(com);
    const auto wake = line.NextWakeTime();
    if (!wake || now < *wake) continue;
    line.Service();
    machine_.PullLine(com);
  }
}

void ConsoleHost::Flush() {
  if (!view_.Flush(screen_)) RunError(kWriteFault);
}

}  // namespace dos
