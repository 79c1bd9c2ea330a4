// A program stopped and continued, by signals from outside or by the shell's job control: while
// it is stopped the terminal is the shell's, and when it goes on it takes the terminal back (its
// modes, the alternate screen, the hidden cursor) and draws its screen whole, so keys act at
// once again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/e2e/terminal_modes.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_stats.h"
#include "tests/support/program_under_test.h"

namespace {

using namespace std::chrono_literals;
using e2e_test::HasMode;
using testing_support::FarEnd;
using testing_support::kScreenTimeout;
using testing_support::kSendingVerdict;
using testing_support::ProgramUnderTest;
using testing_support::RunCommand;
using testing_support::ScreenCapture;
using testing_support::ShellQuote;
using testing_support::TmuxSession;

// The state letter of /proc/PID/stat: 'T' while stopped.
char StateOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t after_command = line.rfind(')');
  return after_command == std::string::npos || after_command + 2 >= line.size()
             ? '?'
             : line[after_command + 2];
}

bool WaitUntilStopped(int pid) {
  return testing_support::PollUntil([&] { return StateOf(pid) == 'T'; }, kScreenTimeout);
}

std::string ModesOf(const std::string& tty) { return RunCommand("stty -F " + tty + " -a"); }

// The program's raw modes: keys one by one, unechoed, no signals from Ctrl-C.
bool TakenRaw(const std::string& modes) {
  return HasMode(modes, "-icanon") && HasMode(modes, "-echo") && HasMode(modes, "-isig");
}

// The whole screen, drawn after whatever was on the terminal before: the title on the top row,
// the menu, the verdict on the bottom row and none of the shell's lines.
bool ShowsWholeScreen(const ScreenCapture& screen) {
  return screen.Text(1).find("*********** Generator") != std::string::npos &&
         screen.Text(7, 3, 39).starts_with("╔═[ MENU ]") &&
         screen.Text(15, 3, 39).find("[ ESC-wyjście ]") != std::string::npos &&
         screen.Text(25, 40, 80).starts_with(kSendingVerdict) && !screen.Contains("Stopped") &&
         !screen.Contains("$ ") && !screen.Contains("# ");
}

// Taken back in full: the alternate screen, the cursor hidden, the screen whole, raw modes.
void ExpectTakenBack(const TmuxSession& terminal) {
  const auto whole = terminal.WaitFor(
      [&](const ScreenCapture& screen) {
        return terminal.AlternateScreen() && !terminal.CursorVisible() && ShowsWholeScreen(screen);
      },
      kScreenTimeout);
  EXPECT_TRUE(whole) << "alternate screen " << terminal.AlternateScreen() << ", cursor visible "
                     << terminal.CursorVisible() << "\n"
                     << terminal.Capture().Dump();
  EXPECT_TRUE(TakenRaw(ModesOf(terminal.PaneTty()))) << ModesOf(terminal.PaneTty());
}

void ExpectEscEndsWithZero(const ProgramUnderTest& program) {
  program.terminal->SendKeys({"Escape"});
  ASSERT_TRUE(program.WaitForEnd(kScreenTimeout)) << program.terminal->Capture().Dump();
  EXPECT_EQ(program.ExitStatus(), 0);
  e2e_test::ExpectModesGivenBack(program.ModesAfterExit());
}

struct StopCase {
  const char* name;
  int signal_number;
  bool gives_back;  // the program gives the terminal back itself before it stops
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class StoppedInTheShell : public testing::TestWithParam<StopCase> {};

// A shell with job control: the program stopped in its foreground leaves the terminal to the
// shell, which puts its own cooked modes on it, and `fg` continues it. SIGSTOP cannot be
// caught; SIGTSTP (kill -TSTP; Ctrl-Z is a key) is a polite stop, which gives the terminal back
// as it was found (the normal screen, the cursor) before the program stops.
TEST_P(StoppedInTheShell, AfterFgTheProgramTakesItsTerminalBack) {
  FarEnd com1(FarEnd::Mode::kEcho);
  TmuxSession shell("PS1='$ ' exec bash --norc --noprofile -i");
  ASSERT_TRUE(shell.WaitForText("$ ", kScreenTimeout)) << shell.Capture().Dump();
  shell.SendLiteral(ShellQuote(testing_support::ProstokatBinary()) +
                    " --com1=" + ShellQuote(com1.DevicePath()));
  shell.SendKeys({"Enter"});
  ASSERT_TRUE(shell.WaitFor(
      [](const ScreenCapture& screen) {
        return screen.Text(25, 40, 80).starts_with(kSendingVerdict);
      },
      testing_support::kStartUpTimeout))
      << shell.Capture().Dump();
  const std::string child = RunCommand("pgrep -P " + std::to_string(shell.PanePid()));
  ASSERT_FALSE(child.empty());
  const int pid = std::stoi(child);

  ASSERT_EQ(kill(pid, GetParam().signal_number), 0);
  ASSERT_TRUE(WaitUntilStopped(pid));
  ASSERT_TRUE(shell.WaitForText("Stopped", kScreenTimeout)) << shell.Capture().Dump();
  EXPECT_FALSE(TakenRaw(ModesOf(shell.PaneTty()))) << "the shell has its terminal";
  if (GetParam().gives_back) {
    EXPECT_FALSE(shell.AlternateScreen());
    EXPECT_TRUE(shell.CursorVisible());
  }
  shell.SendLiteral("fg");
  shell.SendKeys({"Enter"});
  ExpectTakenBack(shell);

  // A raw terminal hands the key over at once; a cooked one would hold it for a newline.
  shell.SendKeys({"q"});
  EXPECT_TRUE(testing_support::PollUntil([&] { return !testing_support::ProcessAlive(pid); },
                                         kScreenTimeout, 20ms))
      << "q did not end it\n"
                                                   << shell.Capture().Dump();
}

INSTANTIATE_TEST_SUITE_P(StopReliability, StoppedInTheShell,
                         testing::Values(StopCase{"Stop", SIGSTOP, false},
                                         StopCase{"TerminalStop", SIGTSTP, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Stopped where nobody puts its terminal back; meanwhile somebody else makes the terminal cooked
// again, leaves the alternate screen, shows the cursor and clears the screen.
TEST(StopReliability, AContinueAfterAStopTakesBackATerminalChangedMeanwhile) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(program.WaitForVerdict(kSendingVerdict)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  const std::string tty = program.terminal->PaneTty();

  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(WaitUntilStopped(pid));
  RunCommand("stty -F " + tty + " sane");
  {
    std::ofstream terminal(tty);
    terminal << "\x1b[?1049l\x1b[?25h\x1b[H\x1b[2J" << std::flush;
  }
  ASSERT_TRUE(program.terminal->WaitFor(
      [&](const ScreenCapture&) { return !program.terminal->AlternateScreen(); }, kScreenTimeout));

  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ExpectTakenBack(*program.terminal);
  ExpectEscEndsWithZero(program);
}

}  // namespace
