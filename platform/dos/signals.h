#pragma once
// Signals from outside reach the program only through the machine's wait: a handler writes the
// signal's number into a pipe that the wait polls. A terminal resize redraws; a request to end
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ends the run through the exit chain, so the interrupt
// vector, the terminal and the serial device are all given back.

#include <memory>
#include <vector>

#include "platform/result.h"

namespace dos {

class SignalPipe {
 public:
  // Makes the pipe and installs the handlers; one at a time per process. Refused when the
  // process can make no pipe (out of descriptors).
  static platform::Result<std::unique_ptr<SignalPipe>> Install();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int ReadDescriptor() const { return read_fd_; }

  // The signals that arrived since the last call, in order.
  std::vector<int> Drain();

 private:
  explicit SignalPipe(int read_fd);

  int read_fd_;
};

bool IsResize(int signal_number);

// Runs the exit chain, then ends the process by `signal_number` itself, so the parent sees how
// the program ended.
[[noreturn]] void EndOnSignal(int signal_number);

}  // namespace dos
