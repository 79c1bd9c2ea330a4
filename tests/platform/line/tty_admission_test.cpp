// The ttys a line never takes, at the start and at a reopen alike: the system console, the
// Each is reached through a link, as a by-id name would lead to it, and none is ever opened.

#include "platform/line/tty_admission.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "platform/line/host_serial_line.h"
#include "platform/line/open_failure.h"
#include "tests/platform/line/line_poller.h"
#include "tests/support/open_watch.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_child.h"

namespace {

using line::HostSerialLine;
using line::OpenFault;
using testing_support::PtyPair;

const std::string kProgram = "prostokat";

enum class Kind { kSystemConsole, kOwnTerminal, kControllingTerminalNode, kAnothersTerminal };

// One tty that must not be taken, the admission that knows it, and the sentence of the refusal
// of the link "com" that leads to it.
class Forbidden {
 public:
  explicit Forbidden(Kind kind) : link_((dir_.Path() / "com").string()) {
    target_ = tty_.SlavePath();
    switch (kind) {
      case Kind::kSystemConsole:
        admission.console_active =
            dir_.WriteFile("active", "tty0 " + tty_.SlavePath().substr(5) + "\n").string();
        sentence =
            platform::Sentence(line::OpenFailure(link_, OpenFault::kSystemConsole), kProgram);
        break;
      case Kind::kOwnTerminal:
        admission.own_terminal = {tty_.Slave()};  // stands for the program's standard input
        sentence = platform::Sentence(line::OpenFailure(link_, OpenFault::kOwnTerminal), kProgram);
        break;
      case Kind::kControllingTerminalNode:
        target_ = "/dev/tty";
        sentence = platform::Sentence(line::OpenFailure(link_, OpenFault::kOwnTerminal), kProgram);
        break;
      case Kind::kAnothersTerminal:
        child_ = std::make_unique<testing_support::TerminalChild>(tty_.Slave());
        sentence = line::HeldTerminalSentence(link_, child_->Pid(), testing_support::OwnCommand());
        break;
    }
  }

  // The path a line is given: the link.
  const std::string& Path() const { return link_; }
  void LeadToIt() const { dir_.Link("com", target_); }
  void LeadTo(const std::string& other) const { dir_.Link("com", other); }

  // /dev/tty is everybody's: other processes may open it meanwhile, so it is not watched.
  std::unique_ptr<testing_support::OpenWatch> WatchForOpens() const {
    if (target_ == "/dev/tty") return nullptr;
    return std::make_unique<testing_support::OpenWatch>(target_);
  }

  // The tty's own settings stand: a pty begins in canonical mode, raw mode would clear it.
  bool Untouched() const {
    termios settings{};
    return tcgetattr(tty_.Slave(), &settings) == 0 && (settings.c_lflag & ICANON) != 0;
  }

  line::TtyAdmission admission;
  std::string sentence;

 private:
  testing_support::TempDir dir_;
  std::string link_;
  PtyPair tty_;
  std::string target_;
  std::unique_ptr<testing_support::TerminalChild> child_;
};

// The far end of `line`'s device hangs up, and the line sees it and goes silent.
bool HangsUpAndGoesSilent(PtyPair& far_end, HostSerialLine& line) {
  far_end.HangUp();
  const short revents = line_test::WaitForEvent(line);
  if (revents == 0) return false;
  line.Attend(revents, std::chrono::steady_clock::now());  // a hang-up reads no clock
  return line.WaitDescriptor() == -1;
}

struct Case {
  const char* name;
  Kind kind;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class NeverTaken : public testing::TestWithParam<Case> {};

TEST_P(NeverTaken, AtTheStartTheRefusalNamesWhyAndTheTtyIsNotOpened) {
  const Forbidden forbidden(GetParam().kind);
  forbidden.LeadToIt();
  const auto watch = forbidden.WatchForOpens();
  ASSERT_TRUE(!watch || watch->Armed());

  const auto opened = HostSerialLine::Open(forbidden.Path(), {.admission = forbidden.admission});
  ASSERT_FALSE(opened) << "taken";
  EXPECT_EQ(platform::Sentence(opened.Refused(), kProgram), forbidden.sentence);
  EXPECT_FALSE(watch && watch->SawOpen()) << "the tty was opened";
  EXPECT_TRUE(forbidden.Untouched());
}

// The link first leads to a free pty, which hangs up; then it leads to the forbidden tty for a
// few reopen attempts, and at last to a free pty again.
TEST_P(NeverTaken, AReopenLeavesItAloneAndTakesTheNextFreeDevice) {
  const Forbidden forbidden(GetParam().kind);
  PtyPair first;
  forbidden.LeadTo(first.SlavePath());
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  auto opened = HostSerialLine::Open(
      forbidden.Path(), {.admission = forbidden.admission, .clock = [&now] { return now; }});
  ASSERT_TRUE(opened) << opened.Why();
  const auto line = std::move(opened).Value();
  ASSERT_TRUE(HangsUpAndGoesSilent(first, *line));

  forbidden.LeadToIt();
  const auto watch = forbidden.WatchForOpens();
  ASSERT_TRUE(!watch || watch->Armed());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    now += line::kRetryInterval;
    line->Attend(0, now);
    EXPECT_EQ(line->WaitDescriptor(), -1) << "taken at attempt " << attempt;
    EXPECT_EQ(line->NextWakeTime(), now + line::kRetryInterval) << "tries on";
  }
  EXPECT_FALSE(watch && watch->SawOpen()) << "the tty was opened";
  EXPECT_TRUE(forbidden.Untouched());

  PtyPair last;
  forbidden.LeadTo(last.SlavePath());
  now += line::kRetryInterval;
  line->Attend(0, now);
  EXPECT_GE(line->WaitDescriptor(), 0) << "a free device is taken again";
}

// Standard streams from /dev/null, as a CI job starts a program, are no terminal of the
// program's: /dev/null is then refused for what it is when it is opened, not as the terminal.
TEST(OwnTerminal, IsATtyOnAStandardStreamNotAnyDeviceThere) {
  const int null_stream = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null_stream, 0);
  const line::TtyAdmission admission{.own_terminal = {null_stream}};
  const auto admitted = line::AdmitBeforeOpen("/dev/null", admission);
  close(null_stream);
  ASSERT_TRUE(admitted) << admitted.Why();
  EXPECT_NE(admitted.Value(), dev_t{0});
}

// A start that opens many lines reads /proc once for all of them; a reopen, later, reads it
// again, since the terminals held then are not the ones held at the start.
TEST(StartsReadingOfProc, AdmitsTheStartAndAReopenReadsProcItself) {
  // Both ptys are made before the start reads /proc: a pty made after could get the number of
  // one that was somebody's terminal when it was read.
  PtyPair first;
  PtyPair anothers;
  const testing_support::TempDir dir;
  const std::string link = dir.Link("com", first.SlavePath()).string();
  line::TtyAdmission admission;
  admission.holders = std::make_shared<const line::TerminalHolders>(line::TerminalHolders::Read());
  // Somebody's shell takes the other pty as its terminal after the start read /proc.
  const testing_support::TerminalChild child(anothers.Slave());
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  auto opened =
      HostSerialLine::Open(link, {.admission = admission, .clock = [&now] { return now; }});
  ASSERT_TRUE(opened) << opened.Why();
  const auto line = std::move(opened).Value();
  ASSERT_TRUE(HangsUpAndGoesSilent(first, *line));

  dir.Link("com", anothers.SlavePath());
  const testing_support::OpenWatch watch(anothers.SlavePath());
  ASSERT_TRUE(watch.Armed());
  now += line::kRetryInterval;
  line->Attend(0, now);
  EXPECT_EQ(line->WaitDescriptor(), -1) << "another's terminal was taken at a reopen";
  EXPECT_FALSE(watch.SawOpen());
}

// What the start read of /proc is what its admissions go by.
TEST(StartsReadingOfProc, IsWhatTheStartsAdmissionsGoBy) {
  PtyPair anothers;
  const testing_support::TerminalChild child(anothers.Slave());
  line::TtyAdmission admission;
  admission.proc_root = "/nonexistent";  // read by nothing while the start's reading stands
  admission.holders = std::make_shared<const line::TerminalHolders>(line::TerminalHolders::Read());
  const auto refused = line::AdmitBeforeOpen(anothers.SlavePath(), admission);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Why(), line::HeldTerminalSentence(anothers.SlavePath(), child.Pid(),
                                                      testing_support::OwnCommand()));
}

INSTANTIATE_TEST_SUITE_P(Ttys, NeverTaken,
                         testing::Values(Case{"SystemConsole", Kind::kSystemConsole},
                                         Case{"OwnTerminal", Kind::kOwnTerminal},
                                         Case{"DevTty", Kind::kControllingTerminalNode},
                                         Case{"AnothersTerminal", Kind::kAnothersTerminal}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
