#include "platform/dos/start/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dos/exit_chain.h"
#include "platform/line/saved_tty.h"
#include "platform/os_error.h"

namespace dos {

namespace {

int write_fd = -1;

// Those of the standard signals whose default action ends the process and that do not mean a
// fault of the program itself. SIGPIPE is ignored instead: a vanished terminal shows up as a
// failed write. SIGSYS and SIGXFSZ answer a system call, which then fails; the run ends at the
// next wait all the same.
constexpr std::array kEndingSignals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                       SIGXFSZ, SIGIO,   SIGPWR,    SIGSYS,  SIGSTKFLT};

// A fault of the program: the state it ran on can no longer be trusted.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

void WriteToPipe(int signal_number) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe loses the repeat of a signal already waiting, which changes nothing.
  [[maybe_unused]] const ssize_t written = write(write_fd, &byte, 1);
  errno = saved_errno;
}

// Runs with the signal's action already reset to the default and the signal blocked: the
// raise is delivered, and ends the process, the moment the handler returns.
void OnCrash(int signal_number) {
  line::RestoreSavedTtysAtCrash();
  raise(signal_number);
}

void SetHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

// The standard ending signals, then the real-time ones, whose numbers are known only at run
// time.
template <typename Action>
void ForEachEndingSignal(Action action) {
  for (const int signal_number : kEndingSignals) action(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    action(signal_number);
  }
}

}  // namespace

platform::Result<std::unique_ptr<SignalPipe>> SignalPipe::Install(BrokenPipe broken_pipe) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return platform::Refuse("cannot set up signal handling (" + platform::OsErrorReason(errno) +
                            ").");
  }
  write_fd = fds[1];
  ForEachEndingSignal(
      [](int signal_number) { SetHandler(signal_number, WriteToPipe, SA_RESTART); });
  SetHandler(SIGWINCH, WriteToPipe, SA_RESTART);
  SetHandler(SIGCONT, WriteToPipe, SA_RESTART);
  for (const int signal_number : kCrashSignals) SetHandler(signal_number, OnCrash, SA_RESETHAND);
  if (broken_pipe == BrokenPipe::kEndRequest) {
    SetHandler(SIGPIPE, WriteToPipe, SA_RESTART);
  } else {
    signal(SIGPIPE, SIG_IGN);
  }
  return std::unique_ptr<SignalPipe>(new SignalPipe(fds[0]));
}

SignalPipe::SignalPipe(int read_fd) : read_fd_(read_fd) {}

SignalPipe::~SignalPipe() {
  ForEachEndingSignal([](int signal_number) { signal(signal_number, SIG_DFL); });
  signal(SIGWINCH, SIG_DFL);
  signal(SIGCONT, SIG_DFL);
  for (const int signal_number : kCrashSignals) signal(signal_number, SIG_DFL);
  signal(SIGPIPE, SIG_IGN);  // the handler's pipe goes now
  close(read_fd_);
  close(write_fd);
  write_fd = -1;
}

void SignalPipe::OnSignal(std::function<void(int signal_number)> handler) {
  handler_ = std::move(handler);
}

short SignalPipe::WaitEvents() const { return POLLIN; }

void SignalPipe::Attend(short /*revents*/, waiting::TimePoint /*now*/) {
  for (const int signal_number : Drain()) {
    if (handler_) handler_(signal_number);
  }
}

std::vector<int> SignalPipe::Drain() {
  std::vector<int> signals;
  unsigned char buffer[64];
  ssize_t count;
  while ((count = read(read_fd_, buffer, sizeof buffer)) > 0) {
    signals.insert(signals.end(), buffer, buffer + count);
  }
  return signals;
}

bool IsResize(int signal_number) { return signal_number == SIGWINCH; }

bool IsContinue(int signal_number) { return signal_number == SIGCONT; }

void AnswerSignals(SignalPipe& signals, waiting::Wait& wait, TerminalSignals terminal) {
  signals.OnSignal([&wait, terminal = std::move(terminal)](int signal_number) {
    if (IsResize(signal_number)) {
      if (terminal.resized) terminal.resized();
    } else if (IsContinue(signal_number)) {
      if (terminal.continued) terminal.continued();
    } else {
      wait.RequestEnd(signal_number);
    }
  });
  wait.Watch(signals);
}

void EndOnSignal(int signal_number) {
  RunExitChain();
  std::fflush(nullptr);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace dos
