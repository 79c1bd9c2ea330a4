#pragma once
// The real binary run straight from the test, without tmux, for what it does before it takes
// the screen: options that print and exit, and refusals to start. Its standard error is always
// captured; its standard input and output are either a fresh pty (so that it sees a terminal,
// and the test sees whatever it draws there) or a pipe.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

enum class Stdio {
  kTerminal,  // stdin and stdout on a pty of 80x25 that becomes the controlling terminal
  kPipes,     // stdin from /dev/null, stdout into a pipe
};

struct DirectRun {
  std::optional<int> exit_status;  // the exit code, 128 + N for signal N; nullopt if it hung
  std::string standard_output;     // with Stdio::kPipes
  std::string terminal_output;     // with Stdio::kTerminal: every byte it wrote there
  std::string standard_error;
};

// Runs ProstokatBinary() with `arguments`; a run still going after `timeout` is killed. The
// environment is the test's, with TERM=xterm-256color and then `environment` ("NAME=value")
// in place of what they name.
DirectRun RunProstokatDirectly(const std::vector<std::string>& arguments, Stdio stdio,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10),
                               const std::vector<std::string>& environment = {});

}  // namespace testing_support
