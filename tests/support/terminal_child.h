#pragma once
// A child process that has a tty as its controlling terminal, as a shell in a terminal window
// or a getty on a serial port does, until the object goes.

namespace testing_support {

class TerminalChild {
 public:
  // Forks a child that makes the tty open on `tty_fd` its controlling terminal; returns once
  // it has.
  explicit TerminalChild(int tty_fd);
  ~TerminalChild();
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;

  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  int hold_ = -1;  // the child lives until this is closed
};

// The command of this test process as /proc/PID/stat shows it, which a child keeps.
const char* OwnCommand();

}  // namespace testing_support
