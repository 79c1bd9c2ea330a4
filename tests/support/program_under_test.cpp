#include "tests/support/program_under_test.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/poll_until.h"

namespace testing_support {

std::string ProstokatBinary() {
  const char* path = std::getenv("PROSTOKAT_BINARY");
  if (path == nullptr) throw std::runtime_error("PROSTOKAT_BINARY is not set");
  return path;
}

ProgramUnderTest::ProgramUnderTest(FarEnd::Mode mode, const std::string& arguments, Com1 com1)
    : far_end(mode), after_exit_file((files.Path() / "after-exit").string()) {
  if (com1 != Com1::kDevice) link = std::make_unique<DeviceLink>(far_end.DevicePath());
  if (com1 == Com1::kRfc2217 || com1 == Com1::kRawTcp) {
    const auto accepter = com1 == Com1::kRfc2217 ? Ser2netConnection::Accepter::kRfc2217
                                                 : Ser2netConnection::Accepter::kRaw;
    server =
        std::make_unique<Ser2netServer>(std::vector<Ser2netConnection>{{accepter, link->Path()}});
  }
  const std::string device = server ? server->Name(0) : link ? link->Path() : far_end.DevicePath();
  // The record is written aside and renamed into place, so whoever sees it sees all of it.
  const std::string record = ShellQuote(after_exit_file);
  const std::string command = ShellQuote(ProstokatBinary()) + " --com1=" + ShellQuote(device) +
                              " " + arguments +
                              "; status=$?; { echo status=$status; stty -a; } > " + record +
                              ".part; mv " + record + ".part " + record + "; sleep 1; exit $status";
  terminal = std::make_unique<TmuxSession>(command);
}

bool ProgramUnderTest::WaitUntilProbing() const {
  return terminal
      ->WaitFor(
          [](const ScreenCapture& screen) {
            return screen.Text(25, 40, 80) != std::string(41, ' ') &&
                   !screen.Text(25, 40, 41).empty() &&
                   screen.At(40, 25).background == TerminalColourOf(4);
          },
          kStartUpTimeout)
      .has_value();
}

bool ProgramUnderTest::WaitForVerdict(const std::string& verdict,
                                      std::chrono::milliseconds timeout) const {
  return terminal
      ->WaitFor([&](const ScreenCapture& s) { return s.Text(25, 40, 80).starts_with(verdict); },
                timeout)
      .has_value();
}

}  // namespace testing_support

namespace testing_support {

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
}  // namespace

std::optional<int> ProgramUnderTest::ExitStatus() const {
  const std::string record = Slurp(after_exit_file);
  if (!record.starts_with("status=")) return std::nullopt;
  return std::stoi(record.substr(7));
}

std::string ProgramUnderTest::ModesAfterExit() const { return Slurp(after_exit_file); }

bool ProgramUnderTest::WaitForEnd(std::chrono::milliseconds timeout) const {
  return PollUntil([&] { return ExitStatus().has_value(); }, timeout,
                   std::chrono::milliseconds(20));
}

std::optional<ScreenCapture> ProgramUnderTest::FinalScreen() const {
  const ScreenCapture everything = terminal->CaptureWithHistory();
  const int title_row = everything.FindRow("*********** Generator");
  if (title_row == 0) return std::nullopt;
  return everything.RowsFrom(title_row);
}

int ProgramUnderTest::ProgramPid() const {
  const std::string children =
      RunCommand("pgrep -P " + std::to_string(terminal->PanePid()) + " 2>/dev/null");
  return children.empty() ? 0 : std::stoi(children);
}

}  // namespace testing_support
