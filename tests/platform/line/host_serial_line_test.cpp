// A HostSerialLine in use on a pty whose far end the test holds: exclusive use, bytes both ways,
// the modem calls a pty refuses, and a far end that hangs up and comes back.

#include "platform/line/host_serial_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <vector>

#include "tests/platform/line/line_poller.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_child.h"

namespace {

using Clock = std::chrono::steady_clock;
using line::HostSerialLine;
using line_test::ReceiveFromLine;
using testing_support::PtyPair;
using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<HostSerialLine> OpenOrFail(const std::string& path,
                                           line::HostLineOptions options = {}) {
  auto opened = HostSerialLine::Open(path, std::move(options));
  EXPECT_TRUE(opened) << opened.Why();
  return opened ? std::move(opened).Value() : nullptr;
}

TEST(HostSerialLine, IsExclusiveWhileOpen) {
  PtyPair pty;
  {
    auto first = OpenOrFail(pty.SlavePath());
    ASSERT_NE(first, nullptr);
    const auto second = HostSerialLine::Open(pty.SlavePath());
    ASSERT_FALSE(second);
    // The first holder here is this very process, which the sentence names as it would another.
    EXPECT_EQ(second.Why(), pty.SlavePath() + " is in exclusive use by another program, process " +
                                std::to_string(getpid()) + " (" + testing_support::OwnCommand() +
                                "); close it and try again.");
  }
  EXPECT_NE(OpenOrFail(pty.SlavePath()), nullptr);  // given up with the line
}

TEST(HostSerialLine, CarriesBytesBothWays) {
  PtyPair pty;
  auto line = OpenOrFail(pty.SlavePath());
  ASSERT_NE(line, nullptr);
  const Bytes out = {0x55, 0x00, 0x0D, 0x0A, 0xFF, 0x11, 0x13};  // nothing is translated
  for (const std::uint8_t byte : out) line->Send(byte);
  EXPECT_EQ(pty.ReadAtFarEnd(out.size()), out);

  const Bytes in = {0xAA, 0x03, 0x0D, 0x7F, 0x1A, 0x13, 0x11, 0x04};
  pty.WriteToFarEnd(in);
  EXPECT_EQ(ReceiveFromLine(*line, in.size()), in);
}

// The UART asks for more whenever it has drained all it was given; a line with nothing to give
// at that moment is empty, not gone.
TEST(HostSerialLine, AReceiveWithNothingWaitingLeavesTheLineOpen) {
  PtyPair pty;
  auto line = OpenOrFail(pty.SlavePath());
  ASSERT_NE(line, nullptr);
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(line->Receive(buffer), 0u);
  line->Attend(0, Clock::now());
  EXPECT_GE(line->WaitDescriptor(), 0) << "the line closed on an empty read";
  EXPECT_EQ(line->NextWakeTime(), std::nullopt);

  pty.WriteToFarEnd({0x55});
  EXPECT_EQ(ReceiveFromLine(*line, 1), Bytes{0x55});
}

// Bytes the device took in before it was ours (cooked, at its old speed, for a program that
// had it before) are nobody's data: the first byte the line hands on came after it was taken.
TEST(HostSerialLine, DiscardsWhatTheDeviceHeldBeforeItWasTaken) {
  PtyPair pty;
  pty.WriteToFarEnd({'s', 't', 'a', 'l', 'e', '\n', 0x00, 0xFF});
  auto line = OpenOrFail(pty.SlavePath());
  ASSERT_NE(line, nullptr);
  pty.WriteToFarEnd({0x12});
  EXPECT_EQ(ReceiveFromLine(*line, 1), Bytes{0x12});
}

TEST(HostSerialLine, KeepsWhatDoesNotFitForTheNextReceive) {
  PtyPair pty;
  auto line = OpenOrFail(pty.SlavePath());
  ASSERT_NE(line, nullptr);
  pty.WriteToFarEnd({1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(line_test::WaitForEvent(*line));
  std::array<std::uint8_t, 4> fifo{};
  ASSERT_EQ(line->Receive(fifo), 4u);
  EXPECT_EQ(fifo, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(ReceiveFromLine(*line, 2), (Bytes{5, 6}));
  EXPECT_EQ(line->Receive(fifo), 0u);  // nothing more, and no wait for it
}

TEST(HostSerialLine, DropsWhatAFullLineCannotTakeWithoutBlocking) {
  PtyPair pty;  // nobody reads the far end
  auto line = OpenOrFail(pty.SlavePath());
  ASSERT_NE(line, nullptr);
  for (int i = 0; i < 50000; ++i) line->Send(0x55);  // a pty holds about 20 KB
  EXPECT_GE(line->WaitDescriptor(), 0);              // a full line is not a dead one
  line.reset();                                      // and its unsent bytes do not hold up the end
}

TEST(HostSerialLine, ToleratesModemCallsThatAPtyRefuses) {
  PtyPair pty;
  auto line = OpenOrFail(pty.SlavePath());
  ASSERT_NE(line, nullptr);
  line::PortState state{.modem_control = line::ModemControl{.dtr = true, .rts = true}};
  line->Apply(state);
  state.modem_control->dtr = false;
  line->Apply(state);
  state.break_on = true;
  line->Apply(state);
  state.break_on = false;
  line->Apply(state);
  EXPECT_EQ(line->ReadModemStatus(), std::nullopt);
  EXPECT_STREQ(line->NoModemStatusWhy(), "a pty has no modem lines");
  EXPECT_FALSE(line->ModemStatusOwed());
  const line::LineErrorReading errors = line->ReadLineErrors();
  EXPECT_EQ(errors.counts, std::nullopt);
  EXPECT_STREQ(errors.why, "a pty counts no errors");
  state.settings.bits_per_second = 19200;
  line->Apply(state);
  line->Send(0x42);
  EXPECT_EQ(pty.ReadAtFarEnd(1), Bytes{0x42});
}

TEST(HostSerialLine, WantsNoWakeWhileAllIsWell) {
  PtyPair pty;
  auto line = OpenOrFail(pty.SlavePath());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->NextWakeTime(), std::nullopt);
  line->Attend(POLLIN, Clock::now());  // called on input; must not mistake it for a hang-up
  EXPECT_GE(line->WaitDescriptor(), 0);
}

// A fake clock and a symlink the test can point at another pty, as udev does when an adapter
// is plugged in again.
class HostSerialLineHangUp : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = dir_.Link("com", first_.SlavePath());
    line_ = OpenOrFail(link_.string(), {.clock = [this] { return now_; }});
    ASSERT_NE(line_, nullptr);
  }

  // The far end hangs up and the wait, seeing the descriptor's event, services the line.
  void HangUpFirst() {
    first_.HangUp();
    const short revents = line_test::WaitForEvent(*line_);
    ASSERT_NE(revents, 0);
    line_->Attend(revents, now_);
  }

  // The device comes back as another pty behind the same link; the retry moment comes.
  void BringBackAsSecond() {
    dir_.Link("com", second_.SlavePath());
    now_ += line::kRetryInterval;
    line_->Attend(0, now_);
  }

  testing_support::TempDir dir_;
  PtyPair first_;
  PtyPair second_;
  std::filesystem::path link_;
  Clock::time_point now_ = Clock::now();
  std::unique_ptr<HostSerialLine> line_;
};

TEST_F(HostSerialLineHangUp, GoesSilentWithoutADescriptorToSpinOn) {
  HangUpFirst();
  EXPECT_EQ(line_->WaitDescriptor(), -1);
  EXPECT_EQ(line_->NextWakeTime(), now_ + line::kRetryInterval);
  std::array<std::uint8_t, 16> fifo{};
  EXPECT_EQ(line_->Receive(fifo), 0u);
  line_->Send(0x55);
  line_->Apply({.settings = {.bits_per_second = 2400},
                .modem_control = line::ModemControl{.dtr = true, .rts = true}});
  EXPECT_EQ(line_->ReadModemStatus(), std::nullopt);
  EXPECT_STREQ(line_->NoModemStatusWhy(), "the device is not there now");
  EXPECT_STREQ(line_->ReadLineErrors().why, "the device is not there now");
}

struct ReventsCase {
  const char* what;
  short revents;
  bool bytes_waiting;
  bool goes_silent;
};

// The wait hands the line what its own poll saw, so the line asks the device nothing more to
// tell a hang-up: the events decide, and only a hang-up that also shows input is looked at
// again, since a hung-up tty reports itself readable.
TEST(HostSerialLine, TellsAHangUpFromTheEventsTheWaitSaw) {
  const ReventsCase cases[] = {
      {"input", POLLIN, true, false},
      {"looked at without an event", 0, false, false},
      {"a hang-up", POLLHUP, false, true},
      {"an error", POLLERR, false, true},
      {"a hang-up reported readable, nothing to read", POLLIN | POLLHUP, false, true},
      {"a hang-up with bytes still to deliver", POLLIN | POLLHUP, true, false},
  };
  for (const ReventsCase& c : cases) {
    PtyPair pty;
    auto line = OpenOrFail(pty.SlavePath());
    ASSERT_NE(line, nullptr);
    if (c.bytes_waiting) {
      pty.WriteToFarEnd({0x42});
      ASSERT_NE(line_test::WaitForEvent(*line), 0) << c.what;
    }
    line->Attend(c.revents, Clock::now());
    EXPECT_EQ(line->WaitDescriptor() < 0, c.goes_silent) << c.what;
  }
}

TEST_F(HostSerialLineHangUp, IsNoticedByReceiveAsWell) {
  first_.HangUp();
  ASSERT_TRUE(line_test::WaitForEvent(*line_));
  std::array<std::uint8_t, 16> fifo{};
  EXPECT_EQ(line_->Receive(fifo), 0u);
  EXPECT_EQ(line_->WaitDescriptor(), -1);
  EXPECT_EQ(line_->NextWakeTime(), now_ + line::kRetryInterval);
}

TEST_F(HostSerialLineHangUp, RetriesEveryIntervalWhileTheDeviceIsGone) {
  HangUpFirst();
  now_ += line::kRetryInterval - std::chrono::milliseconds(1);
  line_->Attend(0, now_);  // too early: no attempt
  EXPECT_EQ(line_->NextWakeTime(), now_ + std::chrono::milliseconds(1));
  now_ += std::chrono::milliseconds(1);
  line_->Attend(0, now_);  // the link leads nowhere now
  EXPECT_EQ(line_->WaitDescriptor(), -1);
  EXPECT_EQ(line_->NextWakeTime(), now_ + line::kRetryInterval);
}

TEST_F(HostSerialLineHangUp, ComesBackWithTheSameSettingsWhenTheDeviceReturns) {
  const line::LineSettings settings{
      .bits_per_second = 19200, .data_bits = 7, .parity = line::Parity::kEven, .stop_bits = 2};
  line_->Apply(
      {.settings = settings, .modem_control = line::ModemControl{.dtr = true, .rts = true}});
  HangUpFirst();
  BringBackAsSecond();
  ASSERT_GE(line_->WaitDescriptor(), 0);
  EXPECT_EQ(line_->NextWakeTime(), std::nullopt);

  termios device{};
  ASSERT_EQ(tcgetattr(second_.Slave(), &device), 0);
  EXPECT_EQ(cfgetospeed(&device), static_cast<speed_t>(B19200));
  EXPECT_NE(device.c_cflag & CSTOPB, 0u);  // of the framing, the part a pty keeps
  EXPECT_EQ(device.c_lflag & ICANON, 0u);

  line_->Send(0x55);
  EXPECT_EQ(second_.ReadAtFarEnd(1), Bytes{0x55});
  second_.WriteToFarEnd({0x12, 0x34});
  EXPECT_EQ(ReceiveFromLine(*line_, 2), (Bytes{0x12, 0x34}));
}

TEST_F(HostSerialLineHangUp, DiscardsWhatTheReturnedDeviceHeldBeforeItWasReopened) {
  HangUpFirst();
  second_.WriteToFarEnd({'s', 't', 'a', 'l', 'e', '\n'});
  BringBackAsSecond();
  ASSERT_GE(line_->WaitDescriptor(), 0);
  second_.WriteToFarEnd({0x12, 0x34});
  EXPECT_EQ(ReceiveFromLine(*line_, 2), (Bytes{0x12, 0x34}));
}

TEST_F(HostSerialLineHangUp, TakesTheReturnedDeviceExclusively) {
  HangUpFirst();
  BringBackAsSecond();
  ASSERT_GE(line_->WaitDescriptor(), 0);
  const auto again = HostSerialLine::Open(second_.SlavePath());
  ASSERT_FALSE(again);
  EXPECT_NE(again.Why().find("in exclusive use by another program"), std::string::npos);
}

}  // namespace

namespace line {
namespace {

// Its number goes to the next pty opened anywhere, so reopening the node could take over
// somebody's terminal.
TEST(HostSerialLine, APtyNamedByItsOwnNodeStaysSilentForGoodAfterAHangUp) {
  testing_support::PtyPair pty;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  auto opened = HostSerialLine::Open(pty.SlavePath(), {.clock = [&now] { return now; }});
  ASSERT_TRUE(opened) << opened.Why();
  auto line = std::move(opened).Value();

  pty.HangUp();
  const short revents = line_test::WaitForEvent(*line);
  ASSERT_NE(revents, 0);
  line->Attend(revents, now);
  EXPECT_EQ(line->WaitDescriptor(), -1);
  EXPECT_EQ(line->NextWakeTime(), std::nullopt) << "no reopen is ever tried";
  now += 10 * line::kRetryInterval;
  line->Attend(0, now);
  EXPECT_EQ(line->WaitDescriptor(), -1);
}

}  // namespace
}  // namespace line
