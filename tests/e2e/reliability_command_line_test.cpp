// What the program does before it takes the screen: options that print and end with 0, and
// start-ups it refuses with exit code 2 and one sentence on stderr, the terminal untouched and
// every device it reached given back as it was.

#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/anothers_terminal.h"
#include "tests/support/device_keeper.h"
#include "tests/support/device_link.h"
#include "tests/support/direct_run.h"
#include "tests/support/far_end.h"
#include "tests/support/open_watch.h"
#include "tests/support/terminal_child.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FarEnd;
using testing_support::RunProstokatDirectly;
using testing_support::Stdio;

// One sentence ended by a newline, and no other control character in it: what the user gave
// is echoed escaped.
bool OneLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

struct Refusal {
  const char* name;
  const char* argument;
  const char* named;  // what the sentence must name
  Stdio stdio;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.argument; }

class RefusedStart : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedStart, EndsWithTwoAndOneSentenceBeforeTheScreenIsTouched) {
  const Refusal& refusal = GetParam();
  const auto run = RunProstokatDirectly({refusal.argument}, refusal.stdio);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(OneLine(run.standard_error)) << run.standard_error;
  EXPECT_TRUE(run.standard_error.starts_with("prostokat: ")) << run.standard_error;
  EXPECT_NE(run.standard_error.find(refusal.named), std::string::npos) << run.standard_error;
  EXPECT_EQ(run.terminal_output, "") << "the screen was touched";
  EXPECT_EQ(run.standard_output, "");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusedStart,
    testing::Values(
        Refusal{"UnknownOption", "--bogus", "--bogus", Stdio::kTerminal},
        Refusal{"MissingDevice", "--com1=/nonexistent", "/nonexistent", Stdio::kTerminal},
        Refusal{"EmptyLine", "--com1=", "--com1", Stdio::kTerminal},
        Refusal{"ListFormWithoutList", "--paths", "--paths", Stdio::kPipes},
        Refusal{"NoSerialDevice", "--com1=/dev/null", "/dev/null", Stdio::kTerminal},
        // Every open of it would make a pty of its own, with nobody at the far end.
        Refusal{"PtyMultiplexer", "--com1=/dev/ptmx",
                "/dev/ptmx is the pty multiplexer, not a serial device", Stdio::kTerminal},
        // A name that would retitle the window and clear the screen, echoed raw.
        Refusal{"ControlCharactersInThePath", "--com1=/nonexistent/\x1b]0;x\x07\x1b[2J",
                "/nonexistent/\\x1b]0;x\\x07\\x1b[2J", Stdio::kTerminal},
        Refusal{"ControlCharactersInAnOption", "--c\x1b[2Jom9=x", "--c\\x1b[2Jom9",
                Stdio::kTerminal},
        // A run that would draw its screen into a pipe.
        Refusal{"OutputNotATerminal", "--com1=loopback", "terminal", Stdio::kPipes}),
    [](const auto& test) { return std::string(test.param.name); });

// The second line for a port would replace the first without a word.
TEST(RefusedStart, APortGivenTwiceIsRefusedBeforeAnythingIsOpened) {
  FarEnd com1(FarEnd::Mode::kEcho);
  const testing_support::OpenWatch watch(com1.DevicePath());
  ASSERT_TRUE(watch.Armed());
  const auto run =
      RunProstokatDirectly({"--com1=" + com1.DevicePath(), "--com1=none"}, Stdio::kTerminal);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.standard_error,
            "prostokat: option --com1= is given twice; give each port one line.\n");
  EXPECT_EQ(run.terminal_output, "") << "the screen was touched";
  EXPECT_FALSE(watch.SawOpen()) << "the device was opened";
}

// ---- Refusals with a line in reach ----

enum class Stop {
  kUnknownTerminalType,
  kTerminalTypeWithoutCursorAddressing,
  kBothPortsOnTheDevice,
  kSecondDeviceMissing,
  kSecondDeviceIsTheOwnTerminal,
  kSecondDeviceIsAnothersTerminal,
  kTerminalNotItsOwn,  // how, the case's Stdio says
  kStartedInTheBackground,
};

struct StopCase {
  const char* name;
  Stop stop;
  bool before_the_line;  // refused before COM1 is opened at all
  Stdio stdio = Stdio::kTerminal;
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class RefusedStartWithALine : public testing::TestWithParam<StopCase> {};

// COM1 is a pty at 1200 bit/s whose far end the test holds. Whatever stops the start, before or
// after COM1 was taken, the device has its own speed back and is free once the program is gone.
TEST_P(RefusedStartWithALine, LeavesTheDeviceAsItWasFound) {
  FarEnd com1(FarEnd::Mode::kSilent);
  ASSERT_EQ(com1.SlaveSpeed(), B1200);
  std::vector<std::string> arguments = {"--com1=" + com1.DevicePath()};
  std::vector<std::string> environment;
  std::string named;
  std::unique_ptr<testing_support::DeviceLink> link;
  std::unique_ptr<e2e_test::AnothersTerminal> other;
  switch (GetParam().stop) {
    case Stop::kUnknownTerminalType:
      environment = {"TERM=prostokat-no-such-terminal"};
      named = "\"prostokat-no-such-terminal\" is unknown";
      break;
    case Stop::kTerminalTypeWithoutCursorAddressing:
      environment = {"TERM=dumb"};
      named = "\"dumb\" is unknown or cannot address the cursor";
      break;
    case Stop::kBothPortsOnTheDevice:
      link = std::make_unique<testing_support::DeviceLink>(com1.DevicePath());
      arguments.push_back("--com2=" + link->Path());
      named = "COM1 and COM2 name the same device (" + com1.DevicePath() + " and " + link->Path();
      break;
    case Stop::kSecondDeviceMissing:
      arguments.push_back("--com2=/nonexistent/ttyUSB7");
      named = "/nonexistent/ttyUSB7 does not exist";
      break;
    case Stop::kSecondDeviceIsTheOwnTerminal:
      arguments.push_back("--com2=/dev/tty");
      named = "/dev/tty is the terminal this program runs in";
      break;
    case Stop::kSecondDeviceIsAnothersTerminal:
      other = std::make_unique<e2e_test::AnothersTerminal>();
      ASSERT_FALSE(other->Path().empty());
      arguments.push_back("--com2=" + other->Path());
      named = other->Path() + " is the terminal of process " + std::to_string(other->Pid()) +
              " (sleep); it is not a free serial line.";
      break;
    case Stop::kTerminalNotItsOwn:
      named = "not the terminal prostokat runs in";
      break;
    case Stop::kStartedInTheBackground:
      named =
          "prostokat was started in the background of its terminal; run it in the foreground "
          "(without &).";
      break;
  }
  const testing_support::OpenWatch watch(com1.DevicePath());
  ASSERT_TRUE(watch.Armed());

  const auto run = RunProstokatDirectly(arguments, GetParam().stdio, 10s, environment);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(OneLine(run.standard_error)) << run.standard_error;
  EXPECT_NE(run.standard_error.find(named), std::string::npos) << run.standard_error;
  EXPECT_EQ(run.terminal_output, "") << "the screen was touched";
  EXPECT_EQ(run.other_terminal_output, "") << "somebody else's terminal was drawn on";
  EXPECT_FALSE(GetParam().before_the_line && watch.SawOpen()) << "COM1 was opened";
  EXPECT_EQ(com1.SlaveSpeed(), B1200) << "the device's own speed is back";
  EXPECT_FALSE(com1.SlaveIsLocked()) << "the device is free";
}

INSTANTIATE_TEST_SUITE_P(
    Stops, RefusedStartWithALine,
    testing::Values(
        StopCase{"UnknownTerminalType", Stop::kUnknownTerminalType, true},
        StopCase{"DumbTerminal", Stop::kTerminalTypeWithoutCursorAddressing, true},
        StopCase{"BothPortsOnTheDevice", Stop::kBothPortsOnTheDevice, true},
        StopCase{"SecondDeviceMissing", Stop::kSecondDeviceMissing, false},
        StopCase{"SecondDeviceIsTheOwnTerminal", Stop::kSecondDeviceIsTheOwnTerminal, false},
        StopCase{"SecondDeviceIsAnothersTerminal", Stop::kSecondDeviceIsAnothersTerminal, false},
        // Keys from one terminal and the screen on another person's (`prostokat > /dev/pts/N`),
        // or a terminal the program was handed without being its own.
        StopCase{"OutputOnAnotherTerminal", Stop::kTerminalNotItsOwn, true,
                 Stdio::kOutputOnAnotherTerminal},
        StopCase{"InputFromAnotherTerminal", Stop::kTerminalNotItsOwn, true,
                 Stdio::kInputFromAnotherTerminal},
        StopCase{"NoControllingTerminal", Stop::kTerminalNotItsOwn, true,
                 Stdio::kTerminalNotItsOwn},
        // Its terminal set-up would stop it on SIGTTOU, holding the line it took.
        StopCase{"StartedInTheBackground", Stop::kStartedInTheBackground, true,
                 Stdio::kBackground}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- A line another program keeps ----

struct KeptCase {
  const char* name;
  bool check;  // the line check rather than the screen program
};

void PrintTo(const KeptCase& kept, std::ostream* out) { *out << kept.name; }

class LineInExclusiveUse : public testing::TestWithParam<KeptCase> {};

// Another program has COM1 in exclusive use, which root's open passes. Both programs leave it
// to that program as it has it, and name who has it open: the keeper, and the test that holds
// the far end's slave too.
TEST_P(LineInExclusiveUse, IsRefusedAndLeftToItsKeeper) {
  FarEnd com1(FarEnd::Mode::kEcho);
  const testing_support::DeviceKeeper keeper(com1.DevicePath(),
                                             testing_support::DeviceKeeper::Hold::kExclusiveUse);
  const std::vector<std::string> arguments =
      GetParam().check ? std::vector<std::string>{"--check", "--passes=1", com1.DevicePath()}
                       : std::vector<std::string>{"--com1=" + com1.DevicePath()};
  const auto run =
      RunProstokatDirectly(arguments, GetParam().check ? Stdio::kPipes : Stdio::kTerminal);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(OneLine(run.standard_error)) << run.standard_error;
  EXPECT_NE(run.standard_error.find(com1.DevicePath() +
                                    " is in exclusive use by another program, processes "),
            std::string::npos)
      << run.standard_error;
  EXPECT_NE(run.standard_error.find(std::to_string(keeper.Pid()) + " (" +
                                    testing_support::OwnCommand() + ")"),
            std::string::npos)
      << run.standard_error;
  EXPECT_EQ(run.terminal_output, "") << "the screen was touched";
  EXPECT_EQ(run.standard_output, "");
  const auto view = keeper.Look();
  EXPECT_TRUE(view.exclusive) << "the keeper's exclusive use was cleared";
  EXPECT_EQ(view.speed, static_cast<speed_t>(B1200)) << "the line was set under its keeper";
}

INSTANTIATE_TEST_SUITE_P(Programs, LineInExclusiveUse,
                         testing::Values(KeptCase{"Screen", false}, KeptCase{"Check", true}),
                         [](const auto& test) { return std::string(test.param.name); });

struct Answer {
  const char* name;
  const char* argument;
  const char* printed;  // what standard output starts with; "" when it depends on the machine
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.argument; }

class AnsweringOption : public testing::TestWithParam<Answer> {};

TEST_P(AnsweringOption, PrintsAndEndsWithZero) {
  const Answer& answer = GetParam();
  const auto run = RunProstokatDirectly({answer.argument}, Stdio::kPipes);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.standard_output.starts_with(answer.printed)) << run.standard_output;
  EXPECT_FALSE(run.standard_output.empty());
  EXPECT_EQ(run.standard_error, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, AnsweringOption,
                         testing::Values(Answer{"Help", "--help", "Usage: prostokat"},
                                         Answer{"Version", "--version", "prostokat 1."},
                                         Answer{"List", "--list", ""}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
