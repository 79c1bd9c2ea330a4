// The machine's wait with no PC and no screen under it: bare lines watched side by side, each
// attended with the moment its input came, and requests to end that the owner handles itself.

#include "platform/dos/wait.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/signals.h"
#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "tests/support/far_end.h"

namespace dos {
namespace {

using namespace std::chrono_literals;
using Clock = Wait::Clock;
using testing_support::FarEnd;

constexpr auto kPatience = 5s;  // bounds every wait of these tests

// A line watched the way a check without a UART probes it: what arrives is read straight from
// the line, and the moment of the first byte noted.
class ProbedLine final : public Watched {
 public:
  explicit ProbedLine(std::unique_ptr<line::Line> wire) : line_(std::move(wire)) {}

  line::Line& Line() { return *line_; }
  const std::string& Received() const { return received_; }
  std::optional<Clock::time_point> FirstArrival() const { return first_arrival_; }

  int WaitDescriptor() const override { return line_->WaitDescriptor(); }
  short WaitEvents() const override { return line_->WaitEvents(); }
  std::optional<Clock::time_point> NextWakeTime() const override { return line_->NextWakeTime(); }
  void Attend(short /*revents*/, Clock::time_point now) override {
    line_->Service();
    std::array<std::uint8_t, 64> buffer{};
    const std::size_t count = line_->Receive(buffer);
    if (count > 0 && !first_arrival_) first_arrival_ = now;
    received_.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }

 private:
  std::unique_ptr<line::Line> line_;
  std::string received_;
  std::optional<Clock::time_point> first_arrival_;
};

std::unique_ptr<line::Line> OpenDevice(const std::string& path) {
  auto opened = line::HostSerialLine::Open(path);
  EXPECT_TRUE(opened) << opened.Why();
  if (!opened) return std::make_unique<line::NoLine>();
  return std::move(opened).Value();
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
  const auto signals = SignalPipe::Install().Value();
  Wait wait(*signals);
  for (auto& probed : lines) wait.Watch(*probed);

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
  const auto signals = SignalPipe::Install().Value();
  Wait wait(*signals);
  wait.Watch(plug);
  const Clock::time_point sent = Clock::now();
  plug.Line().Send(0x55);
  std::this_thread::sleep_for(5ms);  // the byte came back at 1.04 ms, unwatched
  EXPECT_EQ(wait.WaitUntil(sent + 2ms), Wait::Woke::kDeadline);
  EXPECT_EQ(plug.Received(), "\x55");
}

struct EndCase {
  int signal_number;
  Wait::Woke woke;
  std::vector<int> asked;
};

class EndRequest : public testing::TestWithParam<EndCase> {};

// A program with a report to give takes the request itself; a resize is no request to end.
TEST_P(EndRequest, EndsTheWaitItCameInWhenTheOwnerHandlesIt) {
  const auto signals = SignalPipe::Install().Value();
  Wait wait(*signals);
  std::vector<int> asked;
  wait.OnEndRequest([&asked](int signal_number) { asked.push_back(signal_number); });

  ASSERT_EQ(raise(GetParam().signal_number), 0);
  // A wait that missed the request would run to the deadline and say so.
  const auto patience = GetParam().woke == Wait::Woke::kEndAsked ? kPatience : 50ms;
  EXPECT_EQ(wait.WaitUntil(Clock::now() + patience), GetParam().woke);
  EXPECT_EQ(asked, GetParam().asked);
  EXPECT_EQ(wait.WaitUntil(Clock::now() + 1ms), Wait::Woke::kDeadline) << "asked once";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequest,
                         testing::Values(EndCase{SIGTERM, Wait::Woke::kEndAsked, {SIGTERM}},
                                         EndCase{SIGHUP, Wait::Woke::kEndAsked, {SIGHUP}},
                                         EndCase{SIGINT, Wait::Woke::kEndAsked, {SIGINT}},
                                         EndCase{SIGQUIT, Wait::Woke::kEndAsked, {SIGQUIT}},
                                         EndCase{SIGWINCH, Wait::Woke::kDeadline, {}}));

}  // namespace
}  // namespace dos
