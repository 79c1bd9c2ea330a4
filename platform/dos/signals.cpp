#include "platform/dos/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/exit_chain.h"

namespace dos {

namespace {

int write_fd = -1;

constexpr std::array kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe loses the repeat of a signal already waiting, which changes nothing.
  [[maybe_unused]] const ssize_t written = write(write_fd, &byte, 1);
  errno = saved_errno;
}

void Catch(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

platform::Result<std::unique_ptr<SignalPipe>> SignalPipe::Install() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return platform::Refuse(std::string("cannot set up signal handling (") + std::strerror(errno) +
                            ").");
  }
  write_fd = fds[1];
  for (const int signal_number : kEndingSignals) Catch(signal_number);
  Catch(SIGWINCH);
  signal(SIGPIPE, SIG_IGN);  // a vanished terminal shows up as a failed write instead
  return std::unique_ptr<SignalPipe>(new SignalPipe(fds[0]));
}

SignalPipe::SignalPipe(int read_fd) : read_fd_(read_fd) {}

SignalPipe::~SignalPipe() {
  for (const int signal_number : kEndingSignals) signal(signal_number, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
  close(read_fd_);
  close(write_fd);
  write_fd = -1;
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

void EndOnSignal(int signal_number) {
  RunExitChain();
  std::fflush(nullptr);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace dos
