// The machine's wait with no PC, no screen and no signal pipe under it: bare lines watched side
// by side, each attended with the moment its input came, and requests to end that the owner
// handles itself.

#include "platform/wait/wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "tests/support/far_end.h"

namespace waiting {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::FarEnd;

constexpr auto kPatience = 5s;  // bounds every wait of these tests

// A line watched the way a check without a UART probes it: what arrives is read straight from
// the line, and the moment of the first byte noted. Given a patience, it is watched as a COM
// port is. It stands between the wait and the line, to note the events of every attendance.
class ProbedLine final : public Watched, public Intake {
 public:
  explicit ProbedLine(std::unique_ptr<line::Line> wire,
                      std::optional<Clock::duration> patience = std::nullopt)
      : line_(std::move(wire)), patience_(patience) {}

  line::Line& Line() { return *line_; }
  const std::string& Received() const { return received_; }
  std::optional<Clock::time_point> FirstArrival() const { return first_arrival_; }
  // The events of every attendance: 0 for one that was no answer to the line's descriptor.
  const std::vector<short>& AttendedWith() const { return attended_with_; }

  int WaitDescriptor() const override { return line_->WaitDescriptor(); }
  short WaitEvents() const override { return line_->WaitEvents(); }
  std::optional<Clock::time_point> NextWakeTime() const override { return line_->NextWakeTime(); }
  std::optional<Clock::time_point> InputDueTime() const override { return line_->InputDueTime(); }
  void Attend(short revents, Clock::time_point now) override {
    attended_with_.push_back(revents);
    line_->Attend(revents, now);
  }

  Readiness InputReadiness(Clock::time_point) const override { return {}; }
  std::optional<Clock::duration> InputPatience() const override { return patience_; }
  void TakeInput(Clock::time_point now) override {
    std::array<std::uint8_t, 64> buffer{};
    const std::size_t count = line_->Receive(buffer);
    if (count > 0 && !first_arrival_) first_arrival_ = now;
    received_.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }

 private:
  std::unique_ptr<line::Line> line_;
  std::optional<Clock::duration> patience_;
  std::string received_;
  std::optional<Clock::time_point> first_arrival_;
  std::vector<short> attended_with_;
};

std::unique_ptr<line::Line> OpenDevice(const std::string& path) {
  auto opened = line::HostSerialLine::Open(path);
  EXPECT_TRUE(opened) << opened.Why();
  if (!opened) return std::make_unique<line::NoLine>();
  return std::move(opened).Value();
}

// Until the line's descriptor shows input, without taking it; false after kPatience.
bool InputShows(const line::Line& wire) {
  pollfd watch{wire.WaitDescriptor(), POLLIN, 0};
  return poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) == 1;
}

bool AnyInputEvent(const std::vector<short>& events) {
  return std::any_of(events.begin(), events.end(), [](short e) { return (e & POLLIN) != 0; });
}

// A 16550 at 9600 8N1 fills its FIFO in 16.7 ms.
constexpr auto kFifoFillTime = std::chrono::microseconds(16667);

struct PatienceCase {
  const char* name;
  std::optional<Clock::duration> patience;
  Clock::duration wait;
  bool taken_at_the_deadline;
};

class InputPatience : public testing::TestWithParam<PatienceCase> {};

// An echo that is already back when the wait starts: a wait shorter than the line's patience
// leaves it in the line and takes it in at its deadline, having never watched the line for
// it; any other wait takes it as it comes.
TEST_P(InputPatience, DecidesWhetherInputIsTakenAsItComesOrAtTheDeadline) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  ProbedLine probed(OpenDevice(far_end.DevicePath()), GetParam().patience);
  Wait wait;
  wait.Watch(probed, &probed);
  probed.Line().Send(0x55);
  ASSERT_TRUE(InputShows(probed.Line()));

  const Clock::time_point deadline = Clock::now() + GetParam().wait;
  EXPECT_EQ(wait.WaitUntil(deadline), Wait::Woke::kDeadline);
  EXPECT_EQ(probed.Received(), "\x55");
  ASSERT_TRUE(probed.FirstArrival());
  EXPECT_EQ(*probed.FirstArrival() >= deadline, GetParam().taken_at_the_deadline);
  EXPECT_EQ(AnyInputEvent(probed.AttendedWith()), !GetParam().taken_at_the_deadline);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, InputPatience,
    testing::Values(PatienceCase{"ProbeWaitOnAComPort", kFifoFillTime, 10ms, true},
                    PatienceCase{"PanelWaitOnAComPort", kFifoFillTime, 300ms, false},
                    PatienceCase{"CheckedLine", std::nullopt, 300ms, false}),
    [](const testing::TestParamInfo<PatienceCase>& param) { return param.param.name; });

// What a signal pipe does, with a byte already in it: it asks the wait to end the moment the
// wait sees it, in the middle of a wait.
class EndRequester final : public Watched {
 public:
  explicit EndRequester(Wait& wait) : wait_(wait) {
    EXPECT_EQ(pipe(fds_.data()), 0);
    EXPECT_EQ(write(fds_[1], "x", 1), 1);
  }
  ~EndRequester() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int WaitDescriptor() const override { return fds_[0]; }
  short WaitEvents() const override { return POLLIN; }
  std::optional<Clock::time_point> NextWakeTime() const override { return std::nullopt; }
  void Attend(short, Clock::time_point) override {
    char byte = 0;
    EXPECT_EQ(read(fds_[0], &byte, 1), 1);
    wait_.RequestEnd(SIGTERM);
  }

 private:
  Wait& wait_;
  std::array<int, 2> fds_{};
};

// A request to end cuts a short wait short; what it left in the line is taken in all the same.
TEST(Wait, AWaitCutShortTakesInTheInputItLeftUnwatched) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  ProbedLine probed(OpenDevice(far_end.DevicePath()), kFifoFillTime);
  Wait wait;
  wait.OnEndRequest([](int) {});
  wait.Watch(probed, &probed);
  probed.Line().Send(0x55);
  ASSERT_TRUE(InputShows(probed.Line()));

  EndRequester requester(wait);
  wait.Watch(requester);
  EXPECT_EQ(wait.WaitUntil(Clock::now() + 10ms), Wait::Woke::kEndAsked);
  EXPECT_EQ(probed.Received(), "\x55");
}

// A delay after a key read or a wait of another kind is the program's own: however close it
// follows the last delay, it lasts its whole length.
TEST(Wait, ADelayAfterOtherWorkLastsItsWholeLength) {
  Wait wait;
  wait.DelayMs(10);
  std::this_thread::sleep_for(5ms);  // on the grid, the next delay would end 5 ms from now
  wait.WaitUntil(Clock::now());
  const Clock::time_point start = Clock::now();
  wait.DelayMs(10);
  EXPECT_GE(Clock::now() - start, 10ms);
}

// More lines than a PC has COM ports, as a check of a rack of adapters probes them: every echo
// comes back on its own line, noted no earlier than the far end had the probe.
TEST(Wait, WatchesManyBareLinesAtOnceAndNotesWhenEachAnswered) {
  constexpr std::size_t kDevices = 40;
  std::vector<std::unique_ptr<FarEnd>> far_ends;
  std::vector<std::unique_ptr<ProbedLine>> lines;
  for (std::size_t i = 0; i < kDevices; ++i) {
    far_ends.push_back(std::make_unique<FarEnd>(FarEnd::Mode::kEcho));
    lines.push_back(std::make_unique<ProbedLine>(OpenDevice(far_ends.back()->DevicePath())));
  }
  lines.push_back(std::make_unique<ProbedLine>(std::make_unique<line::LoopbackPlug>()));
  lines.push_back(std::make_unique<ProbedLine>(std::make_unique<line::NoLine>()));
  Wait wait;
  for (auto& probed : lines) wait.Watch(*probed, probed.get());

  const Clock::time_point sent = Clock::now();
  for (auto& probed : lines) probed->Line().Send(0x55);
  const auto all_answered = [&lines] {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i]->Received().empty()) return false;
    }
    return true;
  };
  const Clock::time_point give_up = Clock::now() + kPatience;
  while (!all_answered() && Clock::now() < give_up) wait.WaitUntil(Clock::now() + 20ms);

  for (std::size_t i = 0; i < kDevices; ++i) {
    EXPECT_EQ(lines[i]->Received(), "\x55") << "device " << i;
    const auto far_end_had_it = far_ends[i]->ReceiveTimes();
    ASSERT_FALSE(far_end_had_it.empty()) << "device " << i;
    EXPECT_GE(lines[i]->FirstArrival(), far_end_had_it.front()) << "device " << i;
  }
  const ProbedLine& plug = *lines[kDevices];
  EXPECT_EQ(plug.Received(), "\x55");
  EXPECT_GE(plug.FirstArrival(), sent + line::CharacterTime(line::LineSettings{}));
  EXPECT_EQ(lines.back()->Received(), "") << "nothing plugged in";
}

// Woken late, as a loaded machine wakes a process: what came due before the deadline is taken
// in all the same, as it would have been on time.
TEST(Wait, AWaitThatComesLateStillTakesInWhatWasDueByItsDeadline) {
  ProbedLine plug(std::make_unique<line::LoopbackPlug>());
  Wait wait;
  wait.Watch(plug, &plug);
  const Clock::time_point sent = Clock::now();
  plug.Line().Send(0x55);
  std::this_thread::sleep_for(5ms);  // the byte came back at 1.04 ms, unwatched
  EXPECT_EQ(wait.WaitUntil(sent + 2ms), Wait::Woke::kDeadline);
  EXPECT_EQ(plug.Received(), "\x55");
}

// A descriptor waited for on its own comes through the one wait: everything watched is attended
// meanwhile (here the plug's byte, due after a character time), and a descriptor that never
// shows what was asked for is given up after its patience.
TEST(Wait, UntilReadyWaitsForOneDescriptorWhileEverythingWatchedGoesOn) {
  ProbedLine plug(std::make_unique<line::LoopbackPlug>());
  Wait wait;
  wait.Watch(plug, &plug);
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  plug.Line().Send(0x55);
  std::thread writer([&ends] {
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(write(ends[1], "x", 1), 1);
  });
  EXPECT_TRUE(wait.UntilReady(ends[0], POLLIN, kPatience));
  writer.join();
  EXPECT_EQ(plug.Received(), "\x55") << "the plug's byte came back meanwhile";

  char byte = 0;
  ASSERT_EQ(read(ends[0], &byte, 1), 1);
  const Clock::time_point asked = Clock::now();
  EXPECT_FALSE(wait.UntilReady(ends[0], POLLIN, 20ms));
  EXPECT_GE(Clock::now() - asked, 20ms);
  close(ends[0]);
  close(ends[1]);
}

// Two descriptors on their way at once, as a remote line's two connection attempts are: the
// older one that gets there first is seen the moment it does, not at the thing's next wake time.
class TwoAttempts final : public Watched {
 public:
  TwoAttempts() {
    EXPECT_EQ(pipe(older_.data()), 0);
    EXPECT_EQ(pipe(newer_.data()), 0);
  }
  ~TwoAttempts() override {
    for (const int end : {older_[0], older_[1], newer_[0], newer_[1]}) close(end);
  }
  void OlderGetsThere() { EXPECT_EQ(write(older_[1], "x", 1), 1); }
  const std::vector<short>& AttendedWith() const { return attended_with_; }

  int WaitDescriptor() const override { return newer_[0]; }
  short WaitEvents() const override { return POLLIN; }
  void AddPolled(std::vector<pollfd>& into) const override {
    into.push_back({older_[0], POLLIN, 0});
    into.push_back({newer_[0], POLLIN, 0});
  }
  std::optional<Clock::time_point> NextWakeTime() const override { return std::nullopt; }
  void Attend(short revents, Clock::time_point) override { attended_with_.push_back(revents); }

 private:
  std::array<int, 2> older_{};
  std::array<int, 2> newer_{};
  std::vector<short> attended_with_;
};

TEST(Wait, AThingWithTwoDescriptorsIsAttendedWhenEitherShowsAnEvent) {
  TwoAttempts attempts;
  Wait wait;
  wait.Watch(attempts);
  attempts.OlderGetsThere();
  EXPECT_EQ(
      wait.WaitFor([&] { return !attempts.AttendedWith().empty(); }, Clock::now() + kPatience),
      Wait::Woke::kDone);
  EXPECT_EQ(attempts.AttendedWith().front(), POLLIN);
}

// Quiet pipes watched beside what a test watches, enough for the wait to sleep in its epoll set.
class QuietPipes {
 public:
  explicit QuietPipes(Wait& wait) : wait_(wait) {
    for (std::size_t i = 0; i < Wait::kEpollFrom; ++i) {
      pipes_.push_back(std::make_unique<Pipe>());
      wait.Watch(*pipes_.back());
    }
  }
  ~QuietPipes() {
    for (const auto& watched : pipes_) wait_.Unwatch(*watched);
  }

 private:
  struct Pipe final : Watched {
    Pipe() { EXPECT_EQ(pipe(ends.data()), 0); }
    ~Pipe() override {
      close(ends[0]);
      close(ends[1]);
    }
    int WaitDescriptor() const override { return ends[0]; }
    short WaitEvents() const override { return POLLIN; }
    std::optional<Clock::time_point> NextWakeTime() const override { return std::nullopt; }
    void Attend(short, Clock::time_point) override { ADD_FAILURE() << "a quiet pipe woke"; }
    std::array<int, 2> ends{};
  };
  Wait& wait_;
  std::vector<std::unique_ptr<Pipe>> pipes_;
};

// What the wait watches stays in its epoll set from one sleep to the next. A pipe watched,
// closed, and its number taken by a new pipe at once (as a line reopened takes its old number):
// the new one is watched, not the one gone.
TEST(Wait, ADescriptorClosedAndItsNumberTakenAgainIsWatchedAnew) {
  Wait wait;
  const QuietPipes crowd(wait);
  std::array<int, 2> first{};
  ASSERT_EQ(pipe(first.data()), 0);
  EXPECT_FALSE(wait.UntilReady(first[0], POLLIN, 5ms)) << "in the set, and quiet";
  const int number = first[0];
  close(first[0]);
  close(first[1]);
  std::array<int, 2> second{};
  ASSERT_EQ(pipe(second.data()), 0);
  ASSERT_EQ(second[0], number) << "the lowest free number again";
  std::thread writer([&second] {
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(write(second[1], "x", 1), 1);
  });
  EXPECT_TRUE(wait.UntilReady(second[0], POLLIN, kPatience));
  writer.join();
  close(second[0]);
  close(second[1]);
}

// A regular file cannot go into an epoll set; poll() shows it ready at once, and so does the
// wait. Watched beside it, a pipe still wakes the wait once the file is watched no more.
TEST(Wait, ARegularFileIsReadyAtOnceAsPollShowsIt) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  ProbedLine plug(std::make_unique<line::LoopbackPlug>());
  Wait wait;
  const QuietPipes crowd(wait);
  wait.Watch(plug, &plug);
  EXPECT_TRUE(wait.UntilReady(fileno(file), POLLIN, kPatience));
  std::thread writer([&ends] {
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(write(ends[1], "x", 1), 1);
  });
  plug.Line().Send(0x55);
  EXPECT_TRUE(wait.UntilReady(ends[0], POLLIN, kPatience));
  writer.join();
  EXPECT_EQ(plug.Received(), "\x55") << "the plug's byte came back meanwhile";
  std::fclose(file);
  close(ends[0]);
  close(ends[1]);
}

// One descriptor asked for by two things at once, for input and for room: each is attended for
// what it asked, as poll() would show it.
TEST(Wait, OneDescriptorWatchedByTwoThingsShowsEachWhatItAsked) {
  FarEnd far_end(FarEnd::Mode::kSilent);
  auto line = line::HostSerialLine::Open(far_end.DevicePath());
  ASSERT_TRUE(line) << line.Why();
  const int descriptor = line.Value()->WaitDescriptor();
  ASSERT_GE(descriptor, 0);
  struct Asker final : Watched {
    Asker(int watched, short asked) : descriptor(watched), events(asked) {}
    int WaitDescriptor() const override { return descriptor; }
    short WaitEvents() const override { return events; }
    std::optional<Clock::time_point> NextWakeTime() const override { return std::nullopt; }
    void Attend(short revents, Clock::time_point) override { shown |= revents; }
    int descriptor;
    short events;
    short shown = 0;
  };
  Asker input(descriptor, POLLIN);
  Asker room(descriptor, POLLOUT);
  Wait wait;
  const QuietPipes crowd(wait);
  wait.Watch(input);
  wait.Watch(room);
  EXPECT_EQ(wait.WaitFor([&] { return room.shown != 0; }, Clock::now() + kPatience),
            Wait::Woke::kDone);
  EXPECT_EQ(room.shown, POLLOUT);
  EXPECT_EQ(input.shown, 0) << "nothing came in";
  far_end.Send("a");
  EXPECT_EQ(wait.WaitFor([&] { return input.shown != 0; }, Clock::now() + kPatience),
            Wait::Woke::kDone);
  EXPECT_EQ(input.shown, POLLIN);
}

// A request to end reaches its handler once, and the wait under way returns for it.
TEST(Wait, ARequestToEndEndsTheWaitOnceAndTellsTheHandler) {
  Wait wait;
  std::vector<int> asked;
  wait.OnEndRequest([&asked](int signal_number) { asked.push_back(signal_number); });
  wait.RequestEnd(SIGTERM);
  EXPECT_EQ(wait.WaitUntil(Clock::now() + kPatience), Wait::Woke::kEndAsked);
  EXPECT_EQ(asked, std::vector<int>{SIGTERM});
  EXPECT_EQ(wait.WaitUntil(Clock::now() + 1ms), Wait::Woke::kDeadline) << "asked once";
}

}  // namespace
}  // namespace waiting
