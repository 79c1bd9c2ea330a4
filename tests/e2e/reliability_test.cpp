// What the line can do to the program: a flood of noise, a far end that hangs up and a device
// that comes back under the same path, a second program reaching for a device in use. The
// program survives each, keeps probing and still ends with 0.

#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/anothers_terminal.h"
#include "tests/e2e/terminal_modes.h"
#include "tests/support/direct_run.h"
#include "tests/support/process_stats.h"
#include "tests/support/program_under_test.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FarEnd;
using testing_support::kSendingVerdict;
using testing_support::kShortVerdict;
using testing_support::ProcessAlive;
using testing_support::ProgramUnderTest;

constexpr std::size_t kFloodBytes = 1 << 20;
// The program allocates nothing of its own while it runs; this leaves room for the C library
// and ncurses settling their pools, not for a buffer that follows the input.
constexpr long kResidentGrowthLimitKib = 2048;
// Asserts the absence of a busy loop on a dead line, not a speed.
constexpr double kIdleCpuShareLimit = 0.10;

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// Esc ends the run, with 0, whatever happened on the line before.
void ExpectEscEndsWithZero(const ProgramUnderTest& program) {
  program.terminal->SendKeys({"Escape"});
  ASSERT_TRUE(program.WaitForEnd(testing_support::kScreenTimeout))
      << program.terminal->Capture().Dump();
  EXPECT_EQ(program.ExitStatus(), 0);
}

// The far end hears the probe again: `count` more bytes after what it had, all of them 0x55.
void ExpectProbesGoOn(const FarEnd& far_end, std::size_t count = 20) {
  const std::size_t before = far_end.ReceivedCount();
  ASSERT_TRUE(far_end.WaitForReceived(before + count, 5s)) << "no probes any more";
  const std::string after = far_end.Received().substr(before);
  EXPECT_EQ(after.find_first_not_of('\x55'), std::string::npos) << "only 0x55 goes out";
}

TEST(LineReliability, AMegabyteOfNoiseLeavesMemoryFlatAndTheProbeGoingOn) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(program.WaitForVerdict(kSendingVerdict)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  ASSERT_GT(pid, 0);
  const auto before = testing_support::SampleProcess(pid);
  ASSERT_TRUE(before);

  ASSERT_TRUE(program.far_end.SendWithin(RandomBytes(kFloodBytes, 20240611), 40s))
      << "the program stopped taking input";

  ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(program.far_end));
  // Once the noise is taken, the far end decides the verdict again: silent, then echoing.
  program.far_end.SetMode(FarEnd::Mode::kSilent);
  EXPECT_TRUE(program.WaitForVerdict(kShortVerdict, 10s)) << program.terminal->Capture().Dump();
  program.far_end.SetMode(FarEnd::Mode::kEcho);
  EXPECT_TRUE(program.WaitForVerdict(kSendingVerdict, 10s)) << program.terminal->Capture().Dump();
  const auto after = testing_support::SampleProcess(pid);
  ASSERT_TRUE(after) << "the program died in the flood";
  EXPECT_LT(after->resident_kib - before->resident_kib, kResidentGrowthLimitKib)
      << "VmRSS went from " << before->resident_kib << " KiB to " << after->resident_kib;
  ExpectEscEndsWithZero(program);
}

// Whether one of the process's descriptors leads to `path` (a hung-up pty's shows as
// "<path> (deleted)" while it is still held).
bool HoldsFile(int pid, const std::string& path) {
  for (const std::string& file : testing_support::OpenFiles(pid)) {
    // Whole names only: /dev/pts/1 is not /dev/pts/12, which may be the program's terminal.
    if (file == path || file == path + " (deleted)") return true;
  }
  return false;
}

// Waits until the process holds `path` no more; false if it still does after five seconds.
bool LetsGoOf(int pid, const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (HoldsFile(pid, path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Whether the process holds `path` at every look over `span`.
bool HoldsFileThroughout(int pid, const std::string& path, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (!HoldsFile(pid, path)) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Sixteen bytes fill the receive FIFO exactly, so the UART asks the line for more as soon as
// they are drained, when the line has nothing: an empty line is not a closed one.
TEST(LineReliability, ABurstThatFillsTheFifoExactlyKeepsTheLineOpen) {
  ProgramUnderTest program(FarEnd::Mode::kSilent, "");
  ASSERT_TRUE(program.WaitForVerdict(kShortVerdict)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  const std::string device = program.far_end.DevicePath();
  ASSERT_TRUE(HoldsFile(pid, device));

  program.far_end.Send(std::string(16, 'A'));
  EXPECT_TRUE(HoldsFileThroughout(pid, device, 700ms)) << "the line was closed after the burst";
  // The burst itself may show as an echo; passes after it, with nothing more, show Short.
  ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(program.far_end));
  ASSERT_TRUE(program.WaitForVerdict(kShortVerdict)) << program.terminal->Capture().Dump();
  program.far_end.SetMode(FarEnd::Mode::kEcho);
  EXPECT_TRUE(program.WaitForVerdict(kSendingVerdict, 5s)) << program.terminal->Capture().Dump();
  ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(program.far_end));
  ExpectEscEndsWithZero(program);
}

// An adapter pulled out: udev takes its by-id link away and its tty hangs up.
void Unplug(ProgramUnderTest& program) {
  program.link->PointAt("/nonexistent/ttyUSB0");
  program.far_end.HangUp();
}

TEST(LineReliability, AHungUpFarEndGivesShortWithoutSpinning) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "", ProgramUnderTest::Com1::kLink);
  ASSERT_TRUE(program.WaitForVerdict(kSendingVerdict)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  ASSERT_GT(pid, 0);

  const std::string device = program.far_end.DevicePath();
  ASSERT_TRUE(HoldsFile(pid, device));

  Unplug(program);
  ASSERT_TRUE(program.WaitForVerdict(kShortVerdict, 5s)) << program.terminal->Capture().Dump();
  EXPECT_TRUE(LetsGoOf(pid, device)) << "the hung-up device is closed, not just quiet";
  const auto share = testing_support::CpuShare(pid, 2s);
  ASSERT_TRUE(share) << "the program ended after the hang-up";
  EXPECT_LT(*share, kIdleCpuShareLimit) << "share of one core used on a dead line";
  EXPECT_TRUE(program.WaitForVerdict(kShortVerdict, 1s)) << "every pass judges the dead line";
  ExpectEscEndsWithZero(program);
}

TEST(LineReliability, TheLineIsReopenedWhenItsPathLeadsToADeviceAgain) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "", ProgramUnderTest::Com1::kLink);
  ASSERT_TRUE(program.WaitForVerdict(kSendingVerdict)) << program.terminal->Capture().Dump();
  Unplug(program);
  ASSERT_TRUE(program.WaitForVerdict(kShortVerdict, 5s)) << program.terminal->Capture().Dump();

  FarEnd replugged(FarEnd::Mode::kEcho);
  program.link->PointAt(replugged.DevicePath());
  EXPECT_TRUE(program.WaitForVerdict(kSendingVerdict, 5s)) << program.terminal->Capture().Dump();
  ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(replugged));
  EXPECT_EQ(replugged.SlaveSpeed(), B9600) << "the line's settings are put back";
  EXPECT_TRUE(replugged.SlaveIsLocked());
  ExpectEscEndsWithZero(program);
}

// A new pty whose device is `path`, or null when a few tries give others.
std::unique_ptr<FarEnd> OpenPtyNamed(const std::string& path) {
  std::vector<std::unique_ptr<FarEnd>> others;  // held while trying, so each try is a new number
  while (others.size() < 8) {
    auto candidate = std::make_unique<FarEnd>(FarEnd::Mode::kSilent);
    if (candidate->DevicePath() == path) return candidate;
    others.push_back(std::move(candidate));
  }
  return nullptr;
}

// A pty pair never comes back once its master is closed; the kernel gives its number to the
// next pty opened anywhere, a terminal window as likely as a test's far end. A line named by
// a pty's own node must leave that newcomer alone: take none of its input, write nothing to it.
TEST(LineReliability, AHungUpPtyIsNotReopenedWhenItsNumberGoesToAnotherTerminal) {
  std::unique_ptr<FarEnd> newcomer;  // outlives the program, so its number is never free again
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(program.WaitForVerdict(kSendingVerdict)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  const std::string device = program.far_end.DevicePath();

  program.far_end.HangUpAndLetGo();
  LetsGoOf(pid, device);
  // The lowest free number is handed out first, so the newcomer gets it at once, unless another
  // process opened a pty in between.
  newcomer = OpenPtyNamed(device);
  if (!newcomer) {
    program.terminal->SendKeys({"Escape"});  // before it can take that process's pty
    GTEST_SKIP() << "another process took " << device;
  }
  const std::string typed = "typed in the other terminal";
  newcomer->Send(typed);

  ASSERT_TRUE(program.WaitForVerdict(kShortVerdict, 5s)) << program.terminal->Capture().Dump();
  std::this_thread::sleep_for(4 * 500ms);  // four of the program's attempts to reopen its line
  EXPECT_EQ(newcomer->Received(), "") << "the program wrote to another terminal";
  EXPECT_EQ(newcomer->UnreadAtDevice(), typed.size()) << "the program read another's input";
  EXPECT_FALSE(HoldsFile(pid, device));
  ExpectEscEndsWithZero(program);
}

// How many of the process's descriptors lead to `path`.
std::size_t CountOpen(int pid, const std::string& path) {
  std::size_t count = 0;
  for (const std::string& file : testing_support::OpenFiles(pid)) count += file == path;
  return count;
}

// What a re-pointed link may lead to that a reopen must leave alone.
enum class Forbidden { kOwnTerminal, kControllingTerminalNode, kAnothersTerminal };

struct ForbiddenCase {
  const char* name;
  Forbidden target;
};

void PrintTo(const ForbiddenCase& forbidden, std::ostream* out) { *out << forbidden.name; }

class ReopenNeverTakes : public testing::TestWithParam<ForbiddenCase> {};

// The far end goes, the link is pointed at a terminal for four reopen attempts, then at a free
// device. The terminal is never opened; the free device is taken, so the reopening went on all
// along; and the program's own terminal gets its modes back at the end.
TEST_P(ReopenNeverTakes, ATerminalBehindTheLinkIsLeftAloneAndTheNextFreeDeviceTaken) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "", ProgramUnderTest::Com1::kLink);
  ASSERT_TRUE(program.WaitForVerdict(kSendingVerdict)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  ASSERT_GT(pid, 0);
  std::unique_ptr<e2e_test::AnothersTerminal> other;
  std::string target;
  switch (GetParam().target) {
    case Forbidden::kOwnTerminal:
      target = e2e_test::TerminalOf(pid);
      break;
    case Forbidden::kControllingTerminalNode:
      target = "/dev/tty";
      break;
    case Forbidden::kAnothersTerminal:
      other = std::make_unique<e2e_test::AnothersTerminal>();
      target = other->Path();
      break;
  }
  ASSERT_FALSE(target.empty());
  const std::size_t held_before = CountOpen(pid, target);

  Unplug(program);
  ASSERT_TRUE(program.WaitForVerdict(kShortVerdict, 5s)) << program.terminal->Capture().Dump();
  program.link->PointAt(target);
  std::this_thread::sleep_for(4 * 500ms);  // four of the program's attempts to reopen its line
  EXPECT_EQ(CountOpen(pid, target), held_before) << target << " was taken as the line";
  EXPECT_FALSE(program.terminal->Capture().Contains("UUUU")) << "probes on the program's screen";
  EXPECT_FALSE(other && other->Capture().Contains("U")) << "probes on another's screen";

  FarEnd replugged(FarEnd::Mode::kEcho);
  program.link->PointAt(replugged.DevicePath());
  EXPECT_TRUE(program.WaitForVerdict(kSendingVerdict, 5s)) << program.terminal->Capture().Dump();
  ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(replugged));
  ExpectEscEndsWithZero(program);
  e2e_test::ExpectModesGivenBack(program.ModesAfterExit());
}

INSTANTIATE_TEST_SUITE_P(
    LineReliability, ReopenNeverTakes,
    testing::Values(ForbiddenCase{"OwnTerminal", Forbidden::kOwnTerminal},
                    ForbiddenCase{"DevTty", Forbidden::kControllingTerminalNode},
                    ForbiddenCase{"AnothersTerminal", Forbidden::kAnothersTerminal}),
    [](const auto& test) { return std::string(test.param.name); });

// Whether `text` is one line: a single sentence ended by a newline, nothing after it.
bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(LineReliability, ASecondProgramOnTheSameDeviceIsRefusedAndTheFirstRunsOn) {
  ProgramUnderTest first(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(first.WaitForVerdict(kSendingVerdict)) << first.terminal->Capture().Dump();
  const int pid = first.ProgramPid();

  const auto second = testing_support::RunProstokatDirectly(
      {"--com1=" + first.far_end.DevicePath()}, testing_support::Stdio::kTerminal);
  EXPECT_EQ(second.exit_status, 2);
  EXPECT_TRUE(OneLine(second.standard_error)) << second.standard_error;
  EXPECT_NE(second.standard_error.find(first.far_end.DevicePath()), std::string::npos)
      << second.standard_error;
  EXPECT_NE(second.standard_error.find("in use"), std::string::npos) << second.standard_error;
  EXPECT_EQ(second.terminal_output, "") << "the second program touched its screen";

  EXPECT_TRUE(ProcessAlive(pid));
  ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(first.far_end));
  EXPECT_TRUE(first.WaitForVerdict(kSendingVerdict, 1s));
  EXPECT_EQ(first.far_end.SlaveSpeed(), B9600) << "the refused program changed the settings";
  EXPECT_TRUE(first.far_end.SlaveIsLocked());
  ExpectEscEndsWithZero(first);
}

}  // namespace
