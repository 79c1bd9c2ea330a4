#include "tests/support/direct_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/program_under_test.h"
#include "tests/support/pty_pair.h"

namespace testing_support {

namespace {

// The descriptors the parent reads from; -1 where the run has none.
struct Readers {
  int output = -1;
  int terminal = -1;
  int other = -1;
  int error = -1;
};

// The test's environment, with a terminal type the program can use should it get as far as the
// screen, and then `environment` in place of what it names.
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> overrides = {"TERM=xterm-256color"};
  for (const std::string& variable : environment) {
    if (variable.starts_with("TERM="))
      overrides.front() = variable;
    else
      overrides.push_back(variable);
  }
  return EnvironmentWith(overrides);
}

// Where the program's standard input and output go, by descriptor.
struct Ends {
  int terminal = -1;  // the pty that is to be the controlling terminal, or -1
  int other = -1;     // a second pty, or -1
  int output = -1;    // the write end of the output pipe, or -1
};

Launch ProgramLaunch(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, Stdio stdio, const Ends& ends,
                     int error) {
  Launch launch{.argv = {ProstokatBinary()}, .environment = ProgramEnvironment(environment)};
  launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
  launch.error = error;
  launch.input = ends.terminal;
  launch.output = ends.terminal;
  launch.controlling_terminal = stdio != Stdio::kTerminalNotItsOwn;
  switch (stdio) {
    case Stdio::kTerminal:
    case Stdio::kTerminalNotItsOwn:
      break;
    case Stdio::kPipes:
      launch.own_session = false;
      launch.controlling_terminal = false;
      launch.input_path = "/dev/null";
      launch.output = ends.output;
      break;
    case Stdio::kOutputOnAnotherTerminal:
      launch.output = ends.other;
      break;
    case Stdio::kInputFromAnotherTerminal:
      launch.input = ends.other;
      launch.terminal = ends.terminal;
      break;
    case Stdio::kBackground:
      launch.background_job = true;
      break;
  }
  return launch;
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
  if (readers.other >= 0) Drain(readers.other, run.other_terminal_output);
  Drain(readers.error, run.standard_error);
}

std::optional<int> StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::optional<int> AwaitEnd(ChildProcess& child, const Readers& readers, DirectRun& run,
                            std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::array<pollfd, 4> fds = {{{readers.output, POLLIN, 0},
                                  {readers.terminal, POLLIN, 0},
                                  {readers.other, POLLIN, 0},
                                  {readers.error, POLLIN, 0}}};
    poll(fds.data(), fds.size(), 20);  // negative descriptors are skipped
    DrainAll(readers, run);
    if (const auto status = child.WaitForExit(std::chrono::nanoseconds(0))) {
      DrainAll(readers, run);
      return StatusOf(*status);
    }
    if (std::chrono::steady_clock::now() > give_up) {
      child.WaitOrKill(std::chrono::nanoseconds(0));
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
  int error[2];
  int output[2] = {-1, -1};
  std::optional<PtyPair> terminal;
  std::optional<PtyPair> other;
  Readers readers;
  readers.error = MakePipe(error);
  if (stdio == Stdio::kPipes) {
    readers.output = MakePipe(output);
  } else {
    terminal.emplace(PtyPair::Kind::kFresh);
    readers.terminal = terminal->Master();
  }
  if (stdio == Stdio::kOutputOnAnotherTerminal || stdio == Stdio::kInputFromAnotherTerminal) {
    other.emplace(PtyPair::Kind::kFresh);
    readers.other = other->Master();
  }
  const Ends ends{.terminal = terminal ? terminal->Slave() : -1,
                  .other = other ? other->Slave() : -1,
                  .output = output[1]};

  ChildProcess child(ProgramLaunch(arguments, environment, stdio, ends, error[1]));

  close(error[1]);
  if (output[1] >= 0) close(output[1]);
  // Only the program holds its terminals now, so the masters end when the program does.
  if (terminal) terminal->LetGo();
  if (other) other->LetGo();
  DirectRun run;
  run.exit_status = AwaitEnd(child, readers, run, timeout);
  close(readers.error);
  if (readers.output >= 0) close(readers.output);
  return run;
}

}  // namespace testing_support
