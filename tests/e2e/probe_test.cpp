// The line probe on a real pty: the verdict follows what the far end does, the exit keys end
// the run with 0 and erase only the current window, and a signal from outside gives the
// terminal and the device back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <ostream>
#include <thread>

#include "tests/e2e/terminal_modes.h"
#include "tests/support/ending.h"
#include "tests/support/poll_until.h"
#include "tests/support/program_under_test.h"
#include "tests/support/screen_text.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Blanks;
using testing_support::Columns;
using testing_support::FarEnd;
using testing_support::ProgramUnderTest;
using testing_support::ScreenCapture;
using testing_support::TerminalColourOf;

const std::string kSending = testing_support::kSendingVerdict;
const std::string kShort = testing_support::kShortVerdict;
const std::string kFailure = testing_support::kFailureVerdict;

// The verdict and the field's red to its end: a flush shown in part would have only the start.
bool ShowsVerdict(const ProgramUnderTest& program, const std::string& verdict) {
  return program.terminal
      ->WaitFor(
          [&](const ScreenCapture& s) {
            return s.Text(25, 40, 80).starts_with(verdict) &&
                   s.At(80, 25).background == TerminalColourOf(4);
          },
          testing_support::kStartUpTimeout)
      .has_value();
}

TEST(Probe, VerdictFollowsTheFarEnd) {
  const struct {
    FarEnd::Mode mode;
    const std::string& verdict;
  } cases[] = {
      {FarEnd::Mode::kEcho, kSending},
      {FarEnd::Mode::kSilent, kShort},
      {FarEnd::Mode::kZeros, kFailure},
  };
  for (const auto& c : cases) {
    ProgramUnderTest program(c.mode, "");
    ASSERT_TRUE(ShowsVerdict(program, c.verdict)) << program.terminal->Capture().Dump();
    const ScreenCapture screen = program.terminal->Capture();
    EXPECT_EQ(screen.Text(25, 40, 80), c.verdict + Blanks(41 - Columns(c.verdict)))
        << "the rest of the field is blanked";
    EXPECT_EQ(screen.At(40, 25).foreground, TerminalColourOf(15));
    EXPECT_EQ(screen.At(80, 25).background, TerminalColourOf(4));
    // Every pass clears the left field.
    EXPECT_EQ(screen.Text(25, 1, 39), Blanks(39));
    EXPECT_EQ(screen.At(1, 25).background, TerminalColourOf(1));
  }
}

TEST(Probe, OneProbeBytePerPassAtAboutTenMilliseconds) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(ShowsVerdict(program, kSending));
  const std::size_t before = program.far_end.ReceivedCount();
  std::this_thread::sleep_for(1s);
  const std::string received = program.far_end.Received();
  EXPECT_EQ(received.find_first_not_of('\x55'), std::string::npos) << "only 0x55 goes out";
  // A broad band: this asserts that the probe runs once per pass, not how fast it is.
  EXPECT_GT(received.size() - before, 40u);
  EXPECT_LT(received.size() - before, 110u);
}

TEST(Probe, DashTwoDrivesCom2WhileTheTextsStillNameCom1) {
  FarEnd com2(FarEnd::Mode::kEcho);
  ProgramUnderTest program(FarEnd::Mode::kSilent, "--com2=" + com2.DevicePath() + " -2");
  ASSERT_TRUE(program.terminal->WaitForText("Inicjacja portu 9600 bps, COM1",
                                            testing_support::kStartUpTimeout));
  ASSERT_TRUE(ShowsVerdict(program, kSending)) << program.terminal->Capture().Dump();
  EXPECT_GT(com2.ReceivedCount(), 0u);
  EXPECT_EQ(program.far_end.ReceivedCount(), 0u) << "COM1 stays untouched";
}

TEST(Probe, AnyOtherFirstArgumentMeansCom1) {
  FarEnd com2(FarEnd::Mode::kEcho);
  ProgramUnderTest program(FarEnd::Mode::kEcho, "--com2=" + com2.DevicePath() + " -3");
  ASSERT_TRUE(ShowsVerdict(program, kSending));
  EXPECT_GT(program.far_end.ReceivedCount(), 0u);
  EXPECT_EQ(com2.ReceivedCount(), 0u);
}

TEST(Probe, EscDuringTheStartUpMessagesSendsExactlyOneProbeByteAndEnds) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(program.terminal->WaitForText("Inicjacja portu", testing_support::kStartUpTimeout));
  program.terminal->SendKeys({"Escape"});
  ASSERT_TRUE(program.terminal->WaitForExit(testing_support::kStartUpTimeout));
  EXPECT_EQ(program.ExitStatus(), 0);
  EXPECT_EQ(program.far_end.Received(), "\x55");
}

class ExitKey : public testing::TestWithParam<std::string> {};

TEST_P(ExitKey, EndsWithCodeZeroAndErasesOnlyTheRightStatusField) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(ShowsVerdict(program, kSending));
  program.terminal->SendKeys({GetParam()});
  ASSERT_TRUE(program.terminal->WaitForExit(testing_support::kScreenTimeout));
  EXPECT_EQ(program.ExitStatus(), 0);

  const auto after = program.FinalScreen();
  ASSERT_TRUE(after) << program.terminal->CaptureWithHistory().Dump();
  SCOPED_TRACE(after->Dump());
  EXPECT_NE(after->Text(4).find("ZELMORAK SOFTWARE"), std::string::npos);
  EXPECT_NE(after->Text(8).find("Powrót do menu."), std::string::npos);
  EXPECT_EQ(after->Text(25, 40, 80), Blanks(41));
  EXPECT_EQ(after->At(60, 25).background, TerminalColourOf(4));
  EXPECT_EQ(after->At(10, 25).background, TerminalColourOf(1));
}

INSTANTIATE_TEST_SUITE_P(EscQAndShiftQ, ExitKey, testing::Values("Escape", "q", "Q"));

// Keys are read in order, one a pass: the preview that "6" opens shows that Alt-X before it was
// read, and did not end the run.
TEST(Probe, AltXEndsNothing) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(ShowsVerdict(program, kSending));
  program.terminal->SendKeys({"M-x", "6"});
  ASSERT_TRUE(
      program.terminal->WaitForText("[ Podgląd portu hex ]", testing_support::kScreenTimeout))
      << program.terminal->Capture().Dump();
  const std::size_t before = program.far_end.ReceivedCount();
  EXPECT_TRUE(program.far_end.WaitForReceived(before + 5, testing_support::kScreenTimeout))
      << "still probing";
  EXPECT_FALSE(program.terminal->PaneDead());
}

// tmux reads the pane in its own time: the program's last bytes may still be on their way when
// its shell has recorded the end.
bool CursorShows(const ProgramUnderTest& program) {
  return testing_support::PollUntil([&] { return program.terminal->CursorVisible(); },
                                    testing_support::kScreenTimeout, 20ms);
}

using testing_support::Ending;

class EndingSignal : public testing::TestWithParam<Ending> {};

// Every signal whose default action ends the process, the crashes among them: the pane gets its
// modes and its cursor back, the device its own speed and its freedom, and the program dies by
// the signal it was sent.
TEST_P(EndingSignal, GivesTheTerminalAndTheDeviceBackAndDiesByIt) {
  const rlimit no_core{0, 0};  // a crash signal would leave a core file behind
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  const int signal_number = GetParam().signal_number;
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(ShowsVerdict(program, kSending));
  EXPECT_EQ(program.far_end.SlaveSpeed(), B9600);
  EXPECT_TRUE(program.far_end.SlaveIsLocked());
  EXPECT_FALSE(program.terminal->CursorVisible());

  const int pid = program.ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, signal_number), 0);
  ASSERT_TRUE(program.WaitForEnd(testing_support::kScreenTimeout));
  EXPECT_TRUE(CursorShows(program)) << "the cursor stays hidden";

  EXPECT_EQ(program.ExitStatus(), 128 + signal_number);
  e2e_test::ExpectModesGivenBack(program.ModesAfterExit());
  EXPECT_EQ(program.far_end.SlaveSpeed(), B1200) << "the device's own settings are back";
  EXPECT_FALSE(program.far_end.SlaveIsLocked());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal,
    testing::Values(Ending{"Term", SIGTERM}, Ending{"Hup", SIGHUP}, Ending{"Int", SIGINT},
                    Ending{"Quit", SIGQUIT}, Ending{"Usr1", SIGUSR1}, Ending{"Usr2", SIGUSR2},
                    Ending{"Alrm", SIGALRM}, Ending{"Vtalrm", SIGVTALRM}, Ending{"Prof", SIGPROF},
                    Ending{"Xcpu", SIGXCPU}, Ending{"Xfsz", SIGXFSZ}, Ending{"Io", SIGIO},
                    Ending{"Pwr", SIGPWR}, Ending{"Sys", SIGSYS}, Ending{"Stkflt", SIGSTKFLT},
                    Ending{"RtMin", SIGRTMIN}, Ending{"RtMax", SIGRTMAX}),
    testing_support::EndingName);

// Sent with kill, a crash signal runs the very handler a real fault would.
INSTANTIATE_TEST_SUITE_P(Crashes, EndingSignal,
                         testing::Values(Ending{"Segv", SIGSEGV}, Ending{"Bus", SIGBUS},
                                         Ending{"Fpe", SIGFPE}, Ending{"Ill", SIGILL},
                                         Ending{"Abrt", SIGABRT}, Ending{"Trap", SIGTRAP}),
                         testing_support::EndingName);

}  // namespace
