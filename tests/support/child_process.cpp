#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

constexpr auto kReapPoll = std::chrono::milliseconds(2);
constexpr auto kKillGrace = std::chrono::seconds(2);

// Async-signal-safe, so a freshly forked child may call it before exec.
long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Looked up before the fork: the child may only call async-signal-safe functions.
std::string ProgramPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(0, colon)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
  }
  return name;
}

// In the forked child, which becomes the session leader in the terminal's foreground: the
// program goes on in a child of its own, in a group of its own; only that child returns.
void RunInBackground(int report) {
  const pid_t program = fork();
  if (program < 0) _exit(126);
  if (program == 0) {
    setpgid(0, 0);
    return;
  }
  close(report);  // the program's copy tells of its exec
  setpgid(program, program);
  int status = 0;
  if (waitpid(program, &status, WUNTRACED) != program) _exit(126);
  if (WIFSTOPPED(status)) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    _exit(128 + WSTOPSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Runs in the forked child of a threaded process: system calls only, nothing that allocates.
[[noreturn]] void BecomeChild(const Launch& launch, const char* program, char* const* argv,
                              char* const* environment, int report) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (launch.network_namespace >= 0 && setns(launch.network_namespace, CLONE_NEWNET) != 0) {
    _exit(126);
  }
  if (launch.own_session) setsid();
  const int output = launch.output >= 0 ? launch.output : launch.input;
  const int error = launch.error >= 0 ? launch.error : output;
  dup2(launch.input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(error, STDERR_FILENO);
  if (launch.output_closed) close(STDOUT_FILENO);
  if (launch.controlling_terminal) {
    ioctl(launch.terminal >= 0 ? launch.terminal : STDIN_FILENO, TIOCSCTTY, 0);
  }
  if (launch.background_job) RunInBackground(report);
  if (launch.only_standard_descriptors) {
    // The report pipe stays: it is closed by the exec, or written to if the exec fails.
    dup2(report, 3);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    report = 3;
    close_range(4, ~0U, 0);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const long long stamp = MonotonicNanoseconds();
  [[maybe_unused]] ssize_t written = write(report, &stamp, sizeof stamp);
  execve(program, argv, environment);
  const int exec_error = errno;
  written = write(report, &exec_error, sizeof exec_error);
  _exit(127);
}

// The files a launch names, open for as long as the start takes.
class NamedFiles {
 public:
  explicit NamedFiles(const Launch& launch) : launch_(launch) {
    Open(launch.input_path, O_RDONLY, launch_.input);
    Open(launch.output_path, O_WRONLY | O_CREAT, launch_.output);
    Open(launch.error_path, O_WRONLY | O_CREAT, launch_.error);
  }
  ~NamedFiles() {
    for (const int fd : opened_) close(fd);
  }
  NamedFiles(const NamedFiles&) = delete;
  NamedFiles& operator=(const NamedFiles&) = delete;

  // The launch with the files' descriptors in place of what they name.
  const Launch& Resolved() const { return launch_; }

 private:
  void Open(const std::string& path, int flags, int& into) {
    if (path.empty()) return;
    into = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (into < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    opened_.push_back(into);
  }

  Launch launch_;
  std::vector<int> opened_;
};

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    bool overridden = false;
    for (const std::string& override : overrides) {
      overridden = overridden || variable.starts_with(override.substr(0, override.find('=') + 1));
    }
    if (!overridden) environment.emplace_back(variable);
  }
  environment.insert(environment.end(), overrides.begin(), overrides.end());
  return environment;
}

ChildProcess::ChildProcess(const Launch& launch) {
  const std::string program = ProgramPath(launch.argv.at(0));
  std::vector<char*> argv = Pointers(launch.argv);
  std::vector<char*> environment = Pointers(launch.environment);
  const NamedFiles files(launch);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_ = fork();
  if (pid_ == 0) {
    BecomeChild(files.Resolved(), program.c_str(), argv.data(), environment.data(), report[1]);
  }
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
  exec_time_ = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(stamp)));
  if (!stamped) {
    WaitForExit(kKillGrace);
    throw std::runtime_error("cannot run " + launch.argv[0] + ": it ended before its exec");
  }
  if (exec_failed) {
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

std::optional<int> ChildProcess::WaitForExit(std::chrono::nanoseconds timeout) {
  const auto give_up = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return status;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= give_up) return std::nullopt;
    std::this_thread::sleep_for(kReapPoll);
  }
}

int ChildProcess::WaitOrKill(std::chrono::nanoseconds timeout, bool* killed) {
  std::optional<int> status = WaitForExit(timeout);
  if (killed != nullptr) *killed = !status;
  if (!status) {
    Signal(SIGKILL);
    status = WaitForExit(kKillGrace);
  }
  return status.value_or(0);
}

std::string DescribeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by SIG") + sigabbrev_np(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace testing_support
