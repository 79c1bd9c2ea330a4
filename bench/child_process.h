#pragma once
// A measured process: forked and exec'd in a session of its own, its standard descriptors on
// the given ones, optionally with its terminal as the controlling terminal. It dies with the
// benchmark, so an interrupted run leaves nothing behind.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/monotonic.h"

namespace bench {

struct Launch {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  int input = -1;                     // becomes descriptors 0, 1 and 2 unless output is given
  int output = -1;                    // becomes 1 and 2 when given
  bool controlling_terminal = false;  // `input` is a terminal to take as the session's
};

class ChildProcess {
 public:
  // Throws std::runtime_error when the fork or the exec fails.
  explicit ChildProcess(const Launch& launch);
  ~ChildProcess();  // an unreaped child is killed (its own process group) and reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The moment just before exec, read by the child itself.
  Stamp ExecTime() const { return exec_time_; }

  void Signal(int signal_number) const;
  // The child's process group: a shell with its children.
  void SignalGroup(int signal_number) const;

  // The wait status once the child has ended, or nullopt after `timeout`.
  std::optional<int> WaitForExit(Nanos timeout);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  Stamp exec_time_{};
};

// "exit 0", "exit 2", "killed by SIGTERM".
std::string DescribeWaitStatus(int status);

}  // namespace bench
