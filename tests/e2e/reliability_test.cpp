// What the line can do to the program: a flood of noise, a far end that hangs up and a device
// that comes back under the same path, a second program reaching for a device in use. The
// program survives each, keeps probing and still ends with 0.

#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/anothers_terminal.h"
#include "tests/e2e/terminal_modes.h"
#include "tests/support/direct_run.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_stats.h"
#include "tests/support/program_under_test.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FarEnd;
using testing_support::kSendingVerdict;
using testing_support::kShortVerdict;
using testing_support::ProcessAlive;
using testing_support::ProgramUnderTest;

constexpr std::size_t kFloodChunk = 64 * 1024;
// Far more than a 16550 and the driver's ring hold: the pty keeps what the program has not
// taken. (What the device shows as unread stops short of its 4 KiB line buffer.)
constexpr std::size_t kFullLineBytes = 2048;
// Probes sent while the flood keeps the line full: a second of passes.
constexpr std::size_t kProbesDuringTheFlood = 100;
// The program allocates nothing of its own while it runs; this leaves room for the C library
// and ncurses settling their pools, not for a buffer that follows the input.
constexpr long kResidentGrowthLimitKib = 2048;
// Assert the absence of a busy loop, on a dead line and under a flood, not a speed: a program
// that took a flood as fast as the pty hands it over used nearly a whole core.
constexpr double kIdleCpuShareLimit = 0.10;
constexpr double kFloodCpuShareLimit = 0.25;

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

// Noise written towards the program as fast as its pty takes it, from a thread of its own,
// until the object goes.
class Flood {
 public:
  explicit Flood(FarEnd& far_end) : thread_([this, &far_end] { Run(far_end); }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  std::size_t Written() const { return written_; }

 private:
  void Run(FarEnd& far_end) {
    const std::string noise = RandomBytes(kFloodChunk, 20240611);
    while (!stop_) {
      const std::size_t taken = far_end.Offer(noise);
      written_ += taken;
      if (taken == 0) std::this_thread::sleep_for(1ms);  // full: the program takes its time
    }
  }

  std::atomic<bool> stop_ = false;
  std::atomic<std::size_t> written_ = 0;
  std::thread thread_;
};

// A pty hands over noise far faster than a 9600 bit/s line could carry it. The program takes
// it at the line's speed, so a flood that keeps the line full costs what a busy real line
// costs: the probe goes on all through it, memory stays flat, the line is still taken from, and
// once the noise stops the line is judged afresh.
TEST(LineReliability, AFloodOfNoiseLeavesMemoryFlatAndTheProbeGoingOn) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(program.WaitForVerdict(kSendingVerdict)) << program.terminal->Capture().Dump();
  const int pid = program.ProgramPid();
  ASSERT_GT(pid, 0);
  const auto before = testing_support::SampleProcess(pid);
  ASSERT_TRUE(before);

  // An echo would have to wait for room behind the noise: the far end only listens meanwhile.
  program.far_end.SetMode(FarEnd::Mode::kSilent);
  {
    const Flood flood(program.far_end);
    ASSERT_TRUE(testing_support::PollUntil([&] { return program.far_end.UnreadAtDevice() >= kFullLineBytes; }, 5s))
        << "the flood never filled the line";
    const std::size_t written_when_full = flood.Written();
    ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(program.far_end, kProbesDuringTheFlood));
    // The pty frees its buffers a few KiB at a time, seconds of reading at 9600 bit/s.
    EXPECT_TRUE(testing_support::PollUntil([&] { return flood.Written() > written_when_full; }, 15s))
        << "the program stopped taking input";
    const auto share = testing_support::CpuShare(pid, 1s);
    ASSERT_TRUE(share) << "the program died in the flood";
    EXPECT_LT(*share, kFloodCpuShareLimit) << "share of one core used to take the flood";
  }
  const auto after = testing_support::SampleProcess(pid);
  ASSERT_TRUE(after) << "the program died in the flood";
  EXPECT_LT(after->resident_kib - before->resident_kib, kResidentGrowthLimitKib)
      << "VmRSS went from " << before->resident_kib << " KiB to " << after->resident_kib;

  // Through the flood every pass had noise to judge; a silent line shows only once it is gone,
  // and then the echo decides the verdict again.
  program.far_end.DiscardUnreadAtDevice();
  EXPECT_TRUE(program.WaitForVerdict(kShortVerdict, 10s)) << program.terminal->Capture().Dump();
  program.far_end.SetMode(FarEnd::Mode::kEcho);
  EXPECT_TRUE(program.WaitForVerdict(kSendingVerdict, 5s)) << program.terminal->Capture().Dump();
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
  return testing_support::PollUntil([&] { return !HoldsFile(pid, path); }, 5s);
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

// Sixteen bytes fill the receive FIFO exactly: the UART takes all it asked for, so the line may
// well hold more, and it is looked at again as soon as the line's speed allows. A line that then
// has nothing is empty, not closed.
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
  EXPECT_NE(second.standard_error.find("is in exclusive use by another program"), std::string::npos)
      << second.standard_error;
  EXPECT_NE(second.standard_error.find(std::to_string(pid) + " (prostokat)"), std::string::npos)
      << "the first program is named: " << second.standard_error;
  EXPECT_EQ(second.terminal_output, "") << "the second program touched its screen";

  EXPECT_TRUE(ProcessAlive(pid));
  ASSERT_NO_FATAL_FAILURE(ExpectProbesGoOn(first.far_end));
  EXPECT_TRUE(first.WaitForVerdict(kSendingVerdict, 1s));
  EXPECT_EQ(first.far_end.SlaveSpeed(), B9600) << "the refused program changed the settings";
  EXPECT_TRUE(first.far_end.SlaveIsLocked());
  ExpectEscEndsWithZero(first);
}

}  // namespace
