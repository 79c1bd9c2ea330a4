#pragma once
// Signals from outside reach the program only through the machine's wait: a handler writes the
// signal's number into a pipe that the wait polls. A terminal resize redraws; a request to end
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ends the run through the exit chain, so the interrupt
// vector, the terminal and the serial device are all given back.

#include <vector>

namespace dos {

class SignalPipe {
 public:
  // Installs the handlers; one instance per process.
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int ReadDescriptor() const { return read_fd_; }

  // The signals that arrived since the last call, in order.
  std::vector<int> Drain();

 private:
  int read_fd_ = -1;
};

bool IsResize(int signal_number);

// Runs the exit chain, then ends the process by `signal_number` itself, so the parent sees how
// the program ended.
[[noreturn]] void EndOnSignal(int signal_number);

}  // namespace dos
