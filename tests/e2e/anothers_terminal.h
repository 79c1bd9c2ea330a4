#pragma once
// Somebody's shell in another window: a tty that a process holds as its controlling terminal,
// which the program must never take as a line.

#include <string>

#include "tests/support/tmux_session.h"

namespace e2e_test {

// The tty on a process's standard input ("/dev/pts/7"); "" when it cannot be read.
std::string TerminalOf(int pid);

class AnothersTerminal {
 public:
  // Returns once the window's command runs on its tty; Path() is "" if it never did.
  AnothersTerminal();

  const std::string& Path() const { return path_; }
  int Pid() const { return pid_; }
  // What the window shows: nothing, unless somebody wrote to its tty.
  testing_support::ScreenCapture Capture() const { return window_.Capture(); }

 private:
  bool Ready();

  testing_support::TmuxSession window_;
  int pid_ = 0;
  std::string path_;
};

}  // namespace e2e_test
