// The build's layer check, run on small trees of one file each: which includes it lets through
// and which stop the build, with the file and the include named.

#include <gtest/gtest.h>

#include <string>

#include "layer_check_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;

// The check's output over `tree`, ended by a line "exit=<its exit status>".
std::string RunCheck(const TempDir& tree) {
  return RunCommand(ShellQuote(layer_check_test::kCmake) +
                    " -DSOURCE_DIR=" + ShellQuote(tree.Path().string()) + " -P " +
                    ShellQuote(layer_check_test::kLayerCheck) + " 2>&1; echo \"exit=$?\"");
}

bool Passed(const std::string& output) { return output.ends_with("exit=0\n"); }

struct IncludeCase {
  const char* file;
  const char* include;
  bool allowed;
};

class LayerCheck : public testing::TestWithParam<IncludeCase> {};

TEST_P(LayerCheck, LetsDownwardIncludesThroughAndStopsTheRest) {
  const IncludeCase& c = GetParam();
  const TempDir tree;
  tree.WriteFile(c.file, std::string(c.include) + "\n");
  const std::string output = RunCheck(tree);
  EXPECT_EQ(Passed(output), c.allowed) << output;
  if (!c.allowed) {
    EXPECT_NE(output.find(std::string(c.file) + " includes "), std::string::npos)
        << "the wrong include is named: " << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Includes, LayerCheck,
    testing::Values(
        // The platform knows nothing of the program.
        IncludeCase{"platform/pc/text_page.h", "#include \"screen/console.h\"", false},
        IncludeCase{"platform/dos/start/boot.cpp", "#include \"serial/serial_driver.h\"", false},
        IncludeCase{"platform/terminal/glyphs.cpp", "#  include \"app/program.h\"", false},
        IncludeCase{"platform/line/line.h", "#include \"check/verdict.h\"", false},
        IncludeCase{"platform/dos/start/boot.cpp", "#include \"platform/pc/pc_machine.h\"", true},
        IncludeCase{"platform/dos/start/boot.cpp", "#include \"version.h\"", true},
        IncludeCase{"platform/line/tty_device.cpp", "#include <termios.h>", true},
        // The screen and the driver stand on the platform alone.
        IncludeCase{"screen/console.cpp", "#include \"app/start_up.h\"", false},
        IncludeCase{"screen/console.cpp", "#include \"serial/serial_driver.h\"", false},
        IncludeCase{"screen/console.cpp", "#include \"platform/console_backend.h\"", true},
        IncludeCase{"serial/serial_driver.cpp", "#include \"app/program.h\"", false},
        IncludeCase{"serial/serial_driver.cpp", "#include \"screen/console.h\"", false},
        IncludeCase{"serial/serial_driver.cpp", "#include \"platform/pc/port_io.h\"", true},
        IncludeCase{"serial/serial_driver.cpp", "#include <termios.h>", false},
        IncludeCase{"screen/console.cpp", "#include <cstdint>", true},
        // The program stands on all three; the check mode on the platform and the verdict.
        IncludeCase{"app/program.cpp", "#include \"screen/console.h\"", true},
        IncludeCase{"app/program.cpp", "#include \"serial/serial_driver.h\"", true},
        IncludeCase{"app/program.cpp", "#include \"platform/dos/framework.h\"", true},
        IncludeCase{"app/program.cpp", "#include \"check/verdict.h\"", false},
        IncludeCase{"app/program.cpp", "#include <ncurses.h>", false},
        IncludeCase{"check/check.cpp", "#include \"probe/verdict.h\"", true},
        IncludeCase{"check/check.cpp", "#include \"app/line_probe.h\"", false},
        IncludeCase{"probe/verdict.cpp", "#include \"platform/line/line.h\"", false},
        IncludeCase{"check/check.cpp", "#include \"platform/line/line.h\"", true},
        IncludeCase{"check/check.cpp", "#include \"app/program.h\"", false},
        IncludeCase{"check/check.cpp", "#include \"screen/console.h\"", false},
        IncludeCase{"check/check.cpp", "#include <sys/ioctl.h>", false},
        // The composition root above both programs; neither program sees the other.
        IncludeCase{"main/main.cpp", "#include \"app/description.h\"", true},
        IncludeCase{"main/main.cpp", "#include \"check/check_main.h\"", true},
        IncludeCase{"app/main.cpp", "#include \"check/check_main.h\"", false},
        IncludeCase{"platform/dos/start/boot.cpp", "#include \"main/usage.h\"", false},
        // The wait at the bottom stands on nothing above it, and everything above on it.
        IncludeCase{"platform/wait/wait.cpp", "#include \"platform/line/line.h\"", false},
        IncludeCase{"platform/wait/wait.cpp", "#include \"platform/wait/watched.h\"", true},
        IncludeCase{"platform/wait/wait.cpp", "#include <poll.h>", true},
        IncludeCase{"platform/line/line.h", "#include \"platform/wait/watched.h\"", true},
        IncludeCase{"check/check.cpp", "#include \"platform/wait/wait.h\"", true},
        // Outside the layers, anything goes.
        IncludeCase{"tests/app/program_test.cpp", "#include \"app/program.h\"", true},
        IncludeCase{"bench/runs.cpp", "#include \"tests/support/pty_pair.h\"", true}));

TEST(LayerCheckOutput, NamesEveryWrongIncludeOfTheTree) {
  const TempDir tree;
  tree.WriteFile("platform/pc/a.h", "#include \"screen/console.h\"\n");
  tree.WriteFile("serial/b.cpp", "#include \"platform/pc/port_io.h\"\n#include \"app/c.h\"\n");
  const std::string output = RunCheck(tree);
  EXPECT_FALSE(Passed(output)) << output;
  EXPECT_NE(output.find("platform/pc/a.h includes \"screen/console.h\""), std::string::npos)
      << output;
  EXPECT_NE(output.find("serial/b.cpp includes \"app/c.h\""), std::string::npos) << output;
  EXPECT_EQ(output.find("port_io.h"), std::string::npos) << output;
  EXPECT_NE(output.find("2 include(s)"), std::string::npos) << output;
}

}  // namespace
