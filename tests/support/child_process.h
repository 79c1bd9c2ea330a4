#pragma once
// A program started by a test or the benchmark: forked and exec'd with its standard descriptors
// on the given ones, in a session of its own unless asked otherwise, optionally with its terminal
// as the controlling terminal. It dies with whoever started it, so an interrupted run leaves
// nothing behind, and an unreaped child is killed and reaped when it goes.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Launch {
  // argv[0] is a path, or a name looked up on PATH.
  std::vector<std::string> argv{};
  std::vector<std::string> environment{};  // exactly these variables ("NAME=value"), none if empty
  int input = -1;                     // becomes descriptors 0, 1 and 2 unless output is given
  int output = -1;                    // becomes 1 and 2 when given
  bool controlling_terminal = false;  // `input` is a terminal to take as the session's
  int error = -1;                     // becomes 2 when given
  // False: the child stays in the starter's session and process group, as a shell's command.
  bool own_session = true;
  // With controlling_terminal: the terminal to take, where it is not `input`.
  int terminal = -1;
  // A job of its session's in the background, as a shell's `&` runs it: a session leader that
  // keeps the terminal's foreground runs the program in a process group of its own and ends as
  // it did. A program that stops would hold what it took until somebody continued it: it is
  // killed, and the leader exits with 128 + the stop signal.
  bool background_job = false;
  bool output_closed = false;  // descriptor 1 closed, as `>&-` leaves it
  // Nothing of the starter's but descriptors 0 to 2 (a pty master, a socket) is kept alive by
  // the child, whether or not it was opened close-on-exec.
  bool only_standard_descriptors = false;
  int network_namespace = -1;  // a descriptor of one to enter first, when given
  // Files opened for the child in place of the descriptors above, where named: input read-only,
  // output and error made when missing and written from their start, not emptied.
  std::string input_path{};
  std::string output_path{};
  std::string error_path{};
};

// The starter's own environment, with each of `overrides` ("NAME=value") in place of what it
// names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws std::runtime_error when the fork or the exec fails.
  explicit ChildProcess(const Launch& launch);
  ~ChildProcess();  // an unreaped child is killed (its own process group) and reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }  // a background job's: its session leader's
  // The moment just before exec, read by the child itself on CLOCK_MONOTONIC, which Clock reads.
  Clock::time_point ExecTime() const { return exec_time_; }

  void Signal(int signal_number) const;
  // The child's process group: a shell with its children.
  void SignalGroup(int signal_number) const;

  // The wait status once the child has ended, or nullopt after `timeout`.
  std::optional<int> WaitForExit(std::chrono::nanoseconds timeout);
  // The wait status, once the child has ended or, after `timeout`, been killed: a child that
  // hangs fails a test rather than holding it up. `killed` tells which.
  int WaitOrKill(std::chrono::nanoseconds timeout, bool* killed = nullptr);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  Clock::time_point exec_time_{};
};

// "exit 0", "exit 2", "killed by SIGTERM".
std::string DescribeWaitStatus(int status);

}  // namespace testing_support
