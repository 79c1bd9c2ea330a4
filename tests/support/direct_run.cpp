#include "tests/support/direct_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/program_under_test.h"
#include "tests/support/pty_pair.h"

extern char** environ;

namespace testing_support {

namespace {

// The descriptors the parent reads from; -1 where the run has none.
struct Readers {
  int output = -1;
  int terminal = -1;
  int error = -1;
};

// What execve needs, built before fork: the child may only call async-signal-safe functions.
struct ExecImage {
  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Whether `variable` ("NAME=value") sets one of the names `overrides` set.
bool Overridden(const char* variable, const std::vector<std::string>& overrides) {
  for (const std::string& override : overrides) {
    const std::size_t name_end = override.find('=') + 1;
    if (std::strncmp(variable, override.c_str(), name_end) == 0) return true;
  }
  return false;
}

ExecImage MakeImage(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
  ExecImage image;
  image.words.push_back(ProstokatBinary());
  image.words.insert(image.words.end(), arguments.begin(), arguments.end());
  // Should the program get as far as the screen, it must find a terminal type it can use.
  std::vector<std::string> overrides = {"TERM=xterm-256color"};
  for (const std::string& variable : environment) {
    if (variable.starts_with("TERM="))
      overrides.front() = variable;
    else
      overrides.push_back(variable);
  }
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!Overridden(*variable, overrides)) image.environment.emplace_back(*variable);
  }
  image.environment.insert(image.environment.end(), overrides.begin(), overrides.end());
  for (auto& word : image.words) image.argv.push_back(word.data());
  image.argv.push_back(nullptr);
  for (auto& variable : image.environment) image.envp.push_back(variable.data());
  image.envp.push_back(nullptr);
  return image;
}

[[noreturn]] void BecomeProgram(ExecImage& image, Stdio stdio, int slave, int output, int error) {
  if (stdio == Stdio::kTerminal) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
  } else {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
  }
  dup2(error, STDERR_FILENO);
  execve(image.argv[0], image.argv.data(), image.envp.data());
  _exit(127);
}

// Appends what `fd` has to `into`; false once it has nothing more to give (end, or a pty
// whose other side is closed).
bool Drain(int fd, std::string& into) {
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && errno == EAGAIN;
  }
}

void DrainAll(const Readers& readers, DirectRun& run) {
  if (readers.output >= 0) Drain(readers.output, run.standard_output);
  if (readers.terminal >= 0) Drain(readers.terminal, run.terminal_output);
  Drain(readers.error, run.standard_error);
}

std::optional<int> StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::optional<int> AwaitEnd(pid_t child, const Readers& readers, DirectRun& run,
                            std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::array<pollfd, 3> fds = {
        {{readers.output, POLLIN, 0}, {readers.terminal, POLLIN, 0}, {readers.error, POLLIN, 0}}};
    poll(fds.data(), fds.size(), 20);  // negative descriptors are skipped
    DrainAll(readers, run);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      DrainAll(readers, run);
      return StatusOf(status);
    }
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      DrainAll(readers, run);
      return std::nullopt;
    }
  }
}

int MakePipe(int (&ends)[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return ends[0];
}

}  // namespace

DirectRun RunProstokatDirectly(const std::vector<std::string>& arguments, Stdio stdio,
                               std::chrono::milliseconds timeout,
                               const std::vector<std::string>& environment) {
  ExecImage image = MakeImage(arguments, environment);
  int error[2];
  int output[2] = {-1, -1};
  std::optional<PtyPair> terminal;
  Readers readers;
  readers.error = MakePipe(error);
  if (stdio == Stdio::kPipes) {
    readers.output = MakePipe(output);
  } else {
    terminal.emplace(PtyPair::Kind::kFresh);
    readers.terminal = terminal->Master();
  }
  const int slave = terminal ? terminal->Slave() : -1;

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) BecomeProgram(image, stdio, slave, output[1], error[1]);

  close(error[1]);
  if (output[1] >= 0) close(output[1]);
  // Only the program holds its terminal now, so the master ends when the program does.
  if (terminal) terminal->LetGo();
  DirectRun run;
  run.exit_status = AwaitEnd(child, readers, run, timeout);
  close(readers.error);
  if (readers.output >= 0) close(readers.output);
  return run;
}

}  // namespace testing_support
