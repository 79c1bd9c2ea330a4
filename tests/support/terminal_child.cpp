#include "tests/support/terminal_child.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testing_support {

TerminalChild::TerminalChild(int tty_fd) {
  int ready[2];
  int hold[2];
  if (pipe(ready) != 0 || pipe(hold) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(hold[1]);
    setsid();
    const char made = ioctl(tty_fd, TIOCSCTTY, 0) == 0 ? 'y' : 'n';
    [[maybe_unused]] const ssize_t told = write(ready[1], &made, 1);
    char ignored;
    [[maybe_unused]] const ssize_t ended = read(hold[0], &ignored, 1);
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  hold_ = hold[1];
  char made = 'n';
  [[maybe_unused]] const ssize_t heard = read(ready[0], &made, 1);
  close(ready[0]);
  if (made != 'y') throw std::runtime_error("the child could not take the terminal");
}

TerminalChild::~TerminalChild() {
  close(hold_);
  waitpid(pid_, nullptr, 0);
}

const char* OwnCommand() {
  static const std::string command = std::string(program_invocation_short_name).substr(0, 15);
  return command.c_str();
}

}  // namespace testing_support
