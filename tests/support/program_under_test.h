#pragma once
// The real prostokat binary running in tmux on a pty whose far end the test holds.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/device_link.h"
#include "tests/support/far_end.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace testing_support {

// The binary the build made; ctest passes its path in PROSTOKAT_BINARY.
std::string ProstokatBinary();

// The start-up messages take 2.9 s; a loaded machine gets some slack on top.
inline constexpr std::chrono::milliseconds kStartUpTimeout{10000};
inline constexpr std::chrono::milliseconds kScreenTimeout{5000};

// The three verdicts of the right status field, as the terminal shows them.
inline constexpr const char* kSendingVerdict = " Wysyłanie pzebiegu na COM-1 ";
inline constexpr const char* kShortVerdict = " ZWARCIE na przewodzie sygnałowym ";
inline constexpr const char* kFailureVerdict = "Sterownik nieznany lub błąd komunikacji";

struct ProgramUnderTest {
  // How COM1 is named to the program: the far end's own device path, a DeviceLink to it that
  // the test can later point at another far end, or a port of a ser2net that serves the far
  // end through such a link (rfc2217:// or tcp://).
  enum class Com1 { kDevice, kLink, kRfc2217, kRawTcp };

  // Starts prostokat with `arguments` (shell words) after `--com1=<far end>`; the shell that runs
  // it records the terminal's modes in `after_exit_file` once the program has ended.
  ProgramUnderTest(FarEnd::Mode mode, const std::string& arguments, Com1 com1 = Com1::kDevice);

  // Waits until the first verdict shows on the right status field.
  bool WaitUntilProbing() const;
  // Waits until the right status field starts with `verdict`.
  bool WaitForVerdict(const std::string& verdict,
                      std::chrono::milliseconds timeout = kStartUpTimeout) const;

  // Once the program has ended: its exit status as its shell saw it (128 + N for signal N),
  // and the terminal's modes as `stty -a` printed them right after.
  std::optional<int> ExitStatus() const;
  std::string ModesAfterExit() const;
  // Waits until the program has ended and its shell has recorded the above. The shell then
  // keeps the terminal for a second, so what the program left on it can still be read before
  // tmux marks the pane dead (which resets the pane's cursor state).
  bool WaitForEnd(std::chrono::milliseconds timeout) const;

  // The screen the program left on the terminal when it ended, found by its title wherever the
  // terminal scrolled it to, with its first row as row 1; nullopt when the title is not there.
  std::optional<ScreenCapture> FinalScreen() const;

  // The program's own pid (the pane runs it under a shell); 0 when it is not running.
  int ProgramPid() const;

  FarEnd far_end;
  TempDir files;  // what the program's shell leaves behind, removed with the test
  std::string after_exit_file;
  std::unique_ptr<TmuxSession> terminal;
  std::unique_ptr<DeviceLink> link;       // with Com1::kLink, the path the program was given
  std::unique_ptr<Ser2netServer> server;  // with Com1::kRfc2217 and kRawTcp, serving `link`
};

}  // namespace testing_support
