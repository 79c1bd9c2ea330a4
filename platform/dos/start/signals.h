#pragma once
// Signals from outside reach the program only through the machine's wait: a handler writes the
// signal's number into a pipe, which whoever boots the machine has the wait watch, and hands
// each signal that came to the booter's own handler there. A terminal resize redraws, and so does the
// continue after a stop (SIGCONT), which takes the terminal again first: a shell that got it
// meanwhile left its own modes and screen on it. Every signal
// whose default action ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM,
// the real-time signals, ...) is a request to end: the run ends through the exit chain, so the
// interrupt vector, the terminal and the serial devices are all given back, and then the
// process ends by that same signal.
//
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) cannot wait for the wait, nor
// trust the heap: its handler puts back the terminal's modes and cursor and every line's
// settings from the table of saved ttys, with async-signal-safe calls only, and dies by the
// signal again.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/result.h"
#include "platform/wait/wait.h"
#include "platform/wait/watched.h"

namespace dos {

class SignalPipe final : public waiting::Watched {
 public:
  // SIGPIPE: ignored where a vanished terminal or peer is better told by the failed write
  // itself; a request to end, like every other signal whose default action ends a process,
  // where nothing but that signal would end the run (the line check).
  enum class BrokenPipe { kIgnore, kEndRequest };

  // Makes the pipe and installs the handlers; one at a time per process. Refused when the
  // process can make no pipe (out of descriptors).
  static platform::Result<std::unique_ptr<SignalPipe>> Install(
      BrokenPipe broken_pipe = BrokenPipe::kIgnore);
  ~SignalPipe() override;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // What each signal does once the wait has seen it come, in the order they came.
  void OnSignal(std::function<void(int signal_number)> handler);

  int WaitDescriptor() const override { return read_fd_; }
  short WaitEvents() const override;
  std::optional<waiting::TimePoint> NextWakeTime() const override { return std::nullopt; }
  // Hands every signal that came since the last time to the handler.
  void Attend(short revents, waiting::TimePoint now) override;

 private:
  explicit SignalPipe(int read_fd);
  std::vector<int> Drain();

  int read_fd_;
  std::function<void(int)> handler_;
};

bool IsResize(int signal_number);
bool IsContinue(int signal_number);

// What a resize and a continue after a stop do to the terminal a run draws on; none for a run
// without one.
struct TerminalSignals {
  std::function<void()> resized;
  std::function<void()> continued;
};

// `signals` watched by `wait` from now on: a resize and a continue go to `terminal`, and every
// other signal is a request to end the wait.
void AnswerSignals(SignalPipe& signals, waiting::Wait& wait, TerminalSignals terminal = {});

// Runs the exit chain, then ends the process by `signal_number` itself, so the parent sees how
// the program ended.
[[noreturn]] void EndOnSignal(int signal_number);

}  // namespace dos
