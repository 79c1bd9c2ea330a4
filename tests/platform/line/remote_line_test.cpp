// The remote line against a real ser2net serving the test's own pty, over both kinds of name:
// bytes both ways (0xFF crossing as itself), the UART's settings reaching the device, the
// modem status, and what the server sends before the line is live never taken as data.

#include "platform/line/remote_line.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <string>

#include "tests/platform/line/hex_bytes.h"
#include "tests/platform/line/kernel_speed.h"
#include "tests/platform/line/line_poller.h"
#include "tests/support/com_port_server.h"
#include "tests/support/pty_pair.h"
#include "tests/support/remote_start.h"
#include "tests/support/ser2net_server.h"

namespace {

using line::LineSettings;
using line::Parity;
using line::RemoteLine;
using line_test::Bytes;
using line_test::LinePoller;
using testing_support::PtyPair;
using testing_support::Ser2netServer;

std::unique_ptr<RemoteLine> OpenLine(const std::string& name) {
  const auto parsed = line::ParseRemoteName(name);
  if (!parsed) ADD_FAILURE() << parsed.Why();
  auto opened = testing_support::StartRemoteLine(parsed.Value());
  if (!opened) ADD_FAILURE() << opened.Why();
  return opened ? std::move(opened).Value() : nullptr;
}

class RemoteLineTest : public testing::TestWithParam<int> {
 protected:
  // The server's connection under test: 0 raw, 1 RFC 2217.
  std::string Name() const { return server_.Name(static_cast<std::size_t>(GetParam())); }

  PtyPair pty_;
  Ser2netServer server_{pty_.SlavePath()};
};

std::string AccepterName(const testing::TestParamInfo<int>& param) {
  return param.param == 0 ? "Raw" : "Rfc2217";
}

TEST_P(RemoteLineTest, IsLiveOnceOpenAndCarriesBytesBothWays) {
  auto line = OpenLine(Name());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->NextWakeTime(), std::nullopt);  // a live line needs no timer

  line->Send(0x55);
  line->Send(0x00);
  EXPECT_EQ(pty_.ReadAtFarEnd(2), (Bytes{0x55, 0x00}));
  pty_.WriteToFarEnd({0xAA, 0x0D, 0x0A});
  LinePoller poller(*line);
  EXPECT_TRUE(poller.ReceiveAtLeast(3));
  EXPECT_EQ(poller.Received(), (Bytes{0xAA, 0x0D, 0x0A}));
}

TEST_P(RemoteLineTest, IacCrossesOnceEachWay) {
  auto line = OpenLine(Name());
  ASSERT_NE(line, nullptr);
  line->Send(0xFF);
  line->Send(0x41);
  EXPECT_EQ(pty_.ReadAtFarEnd(3), (Bytes{0xFF, 0x41}));  // a third byte would be a doubled 0xFF
  pty_.WriteToFarEnd({0xFF, 0x42, 0xFF, 0xFF});
  LinePoller poller(*line);
  poller.ReceiveAtLeast(4);
  poller.RunFor(std::chrono::milliseconds(50));  // anything extra would come right behind
  EXPECT_EQ(poller.Received(), (Bytes{0xFF, 0x42, 0xFF, 0xFF}));
}

INSTANTIATE_TEST_SUITE_P(Accepters, RemoteLineTest, testing::Values(0, 1), AccepterName);

class Rfc2217LineTest : public testing::Test {
 protected:
  bool WaitForSpeed(LinePoller& poller, unsigned bits_per_second) {
    return poller.RunUntil(
        [&] { return line_test::ReadKernelSpeed(pty_.Slave()).output == bits_per_second; });
  }

  PtyPair pty_;
  Ser2netServer server_{pty_.SlavePath()};
  std::unique_ptr<RemoteLine> line_ = OpenLine(server_.Rfc2217Name());
};

TEST_F(Rfc2217LineTest, SpeedChangesReachTheDevice) {
  ASSERT_NE(line_, nullptr);
  LinePoller poller(*line_);
  for (const double speed : {1200.0, 115200.0, 115201.0, 9600.0}) {
    line_->Apply({.settings = LineSettings{.bits_per_second = speed}});
    EXPECT_TRUE(WaitForSpeed(poller, static_cast<unsigned>(speed))) << speed;
  }
}

struct Ser2netFramingCase {
  const char* name;
  LineSettings settings;
  tcflag_t parity_kind;  // PARODD and CMSPAR, which a pty keeps
  bool two_stop_bits;
};

class Rfc2217FramingOnThePty : public Rfc2217LineTest,
                               public testing::WithParamInterface<Ser2netFramingCase> {};

// What ser2net sets on its device, as far as a pty holds it: the speed, the stop bits and which
// parity (odd, mark or space); the data bits and whether there is a parity at all it forces to
// eight and none, and a server of the test's own shows those below.
TEST_P(Rfc2217FramingOnThePty, ShowsTheSpeedAndFramingAsked) {
  ASSERT_NE(line_, nullptr);
  const Ser2netFramingCase& framing = GetParam();
  LinePoller poller(*line_);
  line_->Apply({.settings = framing.settings});
  const auto reached = [&] {
    termios settings{};
    if (tcgetattr(pty_.Slave(), &settings) != 0) return false;
    return line_test::ReadKernelSpeed(pty_.Slave()).output ==
               static_cast<unsigned>(framing.settings.bits_per_second) &&
           (settings.c_cflag & (PARODD | CMSPAR)) == framing.parity_kind &&
           ((settings.c_cflag & CSTOPB) != 0) == framing.two_stop_bits;
  };
  EXPECT_TRUE(poller.RunUntil(reached, std::chrono::seconds(20)));
  EXPECT_TRUE(line_->Faults().empty()) << "the speed was the one confirmed";
}

INSTANTIATE_TEST_SUITE_P(
    Framings, Rfc2217FramingOnThePty,
    testing::Values(
        Ser2netFramingCase{
            "At1200SevenEvenTwo",
            {.bits_per_second = 1200, .data_bits = 7, .parity = Parity::kEven, .stop_bits = 2},
            0,
            true},
        Ser2netFramingCase{"At115200EightOddOne",
                           {.bits_per_second = 115200, .parity = Parity::kOdd},
                           PARODD,
                           false},
        Ser2netFramingCase{
            "At57600SixMarkTwo",
            {.bits_per_second = 57600, .data_bits = 6, .parity = Parity::kMark, .stop_bits = 2},
            PARODD | CMSPAR,
            true},
        Ser2netFramingCase{"At230400FiveSpaceOne",
                           {.bits_per_second = 230400, .data_bits = 5, .parity = Parity::kSpace},
                           CMSPAR,
                           false}),
    [](const testing::TestParamInfo<Ser2netFramingCase>& param) {
      return std::string(param.param.name);
    });

// A pty keeps eight data bits and no parity whatever it is told, so a server of the test's own
// shows the framing that reached it.
TEST(Rfc2217FramingTest, FramingReachesTheServer) {
  const testing_support::ComPortServer server(9600);
  const auto line = OpenLine(server.Name());
  ASSERT_NE(line, nullptr);
  LinePoller poller(*line);
  line->Apply(
      {.settings = LineSettings{
           .bits_per_second = 9600, .data_bits = 7, .parity = Parity::kEven, .stop_bits = 2}});
  const testing_support::ComPortServer::Framing framed{.data_size = 7, .parity = 3, .stop_size = 2};
  EXPECT_TRUE(poller.RunUntil([&] { return server.AskedFraming() == framed; }));
  EXPECT_TRUE(line->Faults().empty()) << "the speed was the one confirmed";
}

TEST_F(Rfc2217LineTest, ModemLinesAndBreakLeaveTheLineWorking) {
  ASSERT_NE(line_, nullptr);
  // A pty has no modem lines and no break: the server cannot act on these, and must not
  // take the connection down over it.
  line::PortState state{.modem_control = line::ModemControl{.dtr = true, .rts = true}};
  line_->Apply(state);
  state.break_on = true;
  line_->Apply(state);
  state.break_on = false;
  line_->Apply(state);
  state.modem_control = line::ModemControl{};
  line_->Apply(state);
  line_->Send(0x55);
  EXPECT_EQ(pty_.ReadAtFarEnd(1), Bytes{0x55});
}

TEST_F(Rfc2217LineTest, ModemStatusComesFromTheServersNotice) {
  ASSERT_NE(line_, nullptr);
  LinePoller poller(*line_);
  // ser2net tells a pty's modem state (nothing asserted) right after the option is agreed.
  EXPECT_TRUE(poller.RunUntil([&] { return line_->ReadModemStatus().has_value(); }));
  EXPECT_EQ(line_->ReadModemStatus(), line::ModemStatus{});
}

TEST_F(Rfc2217LineTest, TellsTheNetworksTimes) {
  ASSERT_NE(line_, nullptr);
  const auto times = line_->Network();
  ASSERT_TRUE(times.has_value());
  EXPECT_GT(times->connect_time, line::Clock::duration::zero());
  EXPECT_TRUE(times->round_trip.has_value()) << "TCP has timed the handshake at least";
}

// ser2net sets whatever it is asked on a pty; a server of the test's own stands for one whose
// device cannot take the speed and keeps another.
TEST(Rfc2217OtherSpeedTest, ASpeedTheServerDidNotSetIsAFault) {
  const testing_support::ComPortServer server(1200);
  auto line = OpenLine(server.Name());
  ASSERT_NE(line, nullptr);
  const line::LineFault other_speed{
      .kind = line::LineFault::Kind::kOtherSpeed, .asked_speed = 9600, .server_speed = 1200};
  EXPECT_EQ(line->Faults(), std::vector<line::LineFault>{other_speed});
  line->Send(0x55);
  LinePoller poller(*line);
  EXPECT_TRUE(poller.ReceiveAtLeast(1)) << "the line still runs, at the server's speed";
}

// Probes every 10 ms for a while. A server that sends nothing is asked its speed every few
// passes, to know it alive; one whose line echoes shows itself alive, and is not asked, since
// its answer would hold the next echo back.
TEST(Rfc2217QuestionTest, ASilentServerIsAskedItsSpeedAndAnAnsweringOneIsNot) {
  for (const bool echo : {false, true}) {
    const testing_support::ComPortServer server(9600, echo);
    auto line = OpenLine(server.Name());
    ASSERT_NE(line, nullptr);
    LinePoller poller(*line);
    for (int pass = 0; pass < 20; ++pass) {
      line->Send(0x55);
      poller.RunFor(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(poller.Received().size(), echo ? 20U : 0U);
    if (echo) {
      EXPECT_EQ(server.SpeedCommands(), 1) << "the port state's own";
    } else {
      EXPECT_GE(server.SpeedCommands(), 3);
    }
    EXPECT_TRUE(line->Faults().empty()) << "9600 asked and set";
  }
}

TEST(RawLineTest, CannotTellTheModemStatus) {
  PtyPair pty;
  Ser2netServer server(pty.SlavePath());
  auto line = OpenLine(server.RawName());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->ReadModemStatus(), std::nullopt);
}

}  // namespace
