#include "tests/support/program_under_test.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::string ProstokatBinary() {
  const char* path = std::getenv("PROSTOKAT_BINARY");
  if (path == nullptr) throw std::runtime_error("PROSTOKAT_BINARY is not set");
  return path;
}

ProgramUnderTest::ProgramUnderTest(FarEnd::Mode mode, const std::string& arguments)
    : far_end(mode) {
  char directory[] = "/tmp/prostokat-e2e-XXXXXX";
  if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp");
  after_exit_file = std::string(directory) + "/after-exit";
  const std::string command = ShellQuote(ProstokatBinary()) + " --com1=" + far_end.DevicePath() +
                              " " + arguments + "; status=$?; { echo status=$status; stty -a; } > " +
                              after_exit_file + "; exit $status";
  terminal = std::make_unique<TmuxSession>(command);
}

bool ProgramUnderTest::WaitUntilProbing() const {
  return terminal
      ->WaitFor([](const ScreenCapture& screen) { return screen.Text(25, 40, 80) != std::string(41, ' ') &&
                                                         !screen.Text(25, 40, 41).empty() &&
                                                         screen.At(40, 25).background == TerminalColourOf(4); },
                kStartUpTimeout)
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

}  // namespace testing_support
