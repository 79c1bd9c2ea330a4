#pragma once
// The real prostokat binary running in tmux on a pty whose far end the test holds.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/far_end.h"
#include "tests/support/tmux_session.h"

namespace testing_support {

// The binary the build made; ctest passes its path in PROSTOKAT_BINARY.
std::string ProstokatBinary();

// The start-up messages take 2.9 s; a loaded machine gets some slack on top.
inline constexpr std::chrono::milliseconds kStartUpTimeout{10000};
inline constexpr std::chrono::milliseconds kScreenTimeout{5000};

struct ProgramUnderTest {
  // Starts prostokat with `arguments` (shell words) after `--com1=<far end>`; the shell that runs
  // it records the terminal's modes in `after_exit_file` once the program has ended.
  ProgramUnderTest(FarEnd::Mode mode, const std::string& arguments);

  // Waits until the first verdict shows on the right status field.
  bool WaitUntilProbing() const;

  // Once the program has ended: its exit status as its shell saw it (128 + N for signal N),
  // and the terminal's modes as `stty -a` printed them right after.
  std::optional<int> ExitStatus() const;
  std::string ModesAfterExit() const;

  FarEnd far_end;
  std::string after_exit_file;
  std::unique_ptr<TmuxSession> terminal;
};

}  // namespace testing_support
