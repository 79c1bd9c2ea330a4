#include "bench/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

constexpr auto kReapPoll = std::chrono::milliseconds(2);
constexpr auto kKillGrace = std::chrono::seconds(2);

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the forked child of a threaded process: system calls only, nothing that allocates.
[[noreturn]] void BecomeChild(const Launch& launch, char* const* argv, char* const* environment,
                              int report) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  setsid();
  const int output = launch.output >= 0 ? launch.output : launch.input;
  dup2(launch.input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  if (launch.controlling_terminal) ioctl(STDIN_FILENO, TIOCSCTTY, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const long long stamp = MonotonicNow().time_since_epoch().count();
  [[maybe_unused]] ssize_t written = write(report, &stamp, sizeof stamp);
  execve(argv[0], argv, environment);
  const int error = errno;
  written = write(report, &error, sizeof error);
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) {
  std::vector<char*> argv = Pointers(launch.argv);
  std::vector<char*> environment = Pointers(launch.environment);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_ = fork();
  if (pid_ == 0) BecomeChild(launch, argv.data(), environment.data(), report[1]);
  close(report[1]);
  if (pid_ < 0) {
    close(report[0]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  long long stamp = 0;
  int error = 0;
  const bool stamped = read(report[0], &stamp, sizeof stamp) == sizeof stamp;
  const bool exec_failed = read(report[0], &error, sizeof error) == sizeof error;
  close(report[0]);
  exec_time_ = Stamp(Clock::duration(stamp));
  if (!stamped || exec_failed) {
    WaitForExit(kKillGrace);
    throw std::runtime_error("cannot run " + launch.argv[0] + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  if (reaped_) return;
  SignalGroup(SIGKILL);
  Signal(SIGKILL);
  WaitForExit(kKillGrace);
}

void ChildProcess::Signal(int signal_number) const {
  if (!reaped_) kill(pid_, signal_number);
}

void ChildProcess::SignalGroup(int signal_number) const {
  if (!reaped_) kill(-pid_, signal_number);
}

std::optional<int> ChildProcess::WaitForExit(Nanos timeout) {
  const Stamp give_up = MonotonicNow() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return status;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (MonotonicNow() >= give_up) return std::nullopt;
    std::this_thread::sleep_for(kReapPoll);
  }
}

std::string DescribeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by SIG") + sigabbrev_np(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace bench
