#pragma once
// Which process, if any, has a tty as its controlling terminal: a shell in somebody's window,
// or a getty waiting for a login on a serial port. Such a tty is a person's terminal, not a
// free line. Found by reading /proc only; nothing is opened but the stat files.

#include <sys/types.h>

#include <optional>
#include <string>

namespace line {

struct TerminalHolder {
  int pid;
  std::string command;  // the comm field of /proc/PID/stat: "bash", "agetty"
};

// The holder with the lowest pid whose tty_nr is `device` (a tty's st_rdev); nullopt when no
// process has it as its controlling terminal. `proc_root` is where the processes are listed;
// tests point it at a tree of their own.
std::optional<TerminalHolder> ProcessHoldingTerminal(dev_t device,
                                                     const std::string& proc_root = "/proc");

}  // namespace line
