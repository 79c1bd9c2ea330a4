// What a HostSerialLine leaves in the device's settings: raw mode, the framing and speed the
// UART asks for, and the device's own settings given back at the end. Read back from the test's
// own descriptor on the pty.

#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/line/host_serial_line.h"
#include "platform/line/tty_device.h"
#include "tests/platform/line/kernel_speed.h"
#include "tests/support/pty_pair.h"

namespace {

using line::HostSerialLine;
using line::LineSettings;
using line::Parity;
using line_test::ReadKernelSpeed;
using testing_support::PtyPair;

class HostSerialLineSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = HostSerialLine::Open(pty_.SlavePath());
    ASSERT_TRUE(opened) << opened.Why();
    line_ = std::move(opened).Value();
  }

  termios DeviceSettings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(pty_.Slave(), &settings), 0);
    return settings;
  }

  PtyPair pty_;
  std::unique_ptr<HostSerialLine> line_;
};

void ExpectRaw(const termios& settings) {
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
  // Reads of one byte at least, never timed: on the non-blocking descriptor an empty read is
  // EAGAIN, and the end of file means a hang-up.
  EXPECT_EQ(settings.c_cc[VMIN], 1);
  EXPECT_EQ(settings.c_cc[VTIME], 0);
}

TEST_F(HostSerialLineSettings, OpenLeavesRaw9600EightNoneOne) {
  const termios settings = DeviceSettings();
  ExpectRaw(settings);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B9600));
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
}

struct FramingCase {
  int data_bits;
  Parity parity;
  int stop_bits;
  tcflag_t size;
  tcflag_t parity_flags;  // of PARENB, PARODD, CMSPAR
  bool two_stop_bits;
};

class RawFraming : public ::testing::TestWithParam<FramingCase> {};

// Checked on the settings as they are made: a pty keeps the stop bits but always runs CS8
// without parity, whatever it is told.
TEST_P(RawFraming, SetsTheFramingBitsAndClearsTheRest) {
  const FramingCase& framing = GetParam();
  termios settings;
  std::memset(&settings, 0xFF, sizeof settings);  // every flag on: raw mode clears its own
  line::MakeRaw(settings, {.bits_per_second = 9600,
                           .data_bits = framing.data_bits,
                           .parity = framing.parity,
                           .stop_bits = framing.stop_bits});
  ExpectRaw(settings);
  EXPECT_EQ(settings.c_cflag & CSIZE, framing.size);
  EXPECT_EQ(settings.c_cflag & (PARENB | PARODD | CMSPAR), framing.parity_flags);
  EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, framing.two_stop_bits);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, RawFraming,
    ::testing::Values(FramingCase{8, Parity::kNone, 1, CS8, 0, false},
                      FramingCase{7, Parity::kEven, 2, CS7, PARENB, true},
                      FramingCase{8, Parity::kOdd, 1, CS8, PARENB | PARODD, false},
                      FramingCase{6, Parity::kMark, 1, CS6, PARENB | CMSPAR | PARODD, false},
                      FramingCase{5, Parity::kSpace, 2, CS5, PARENB | CMSPAR, true}));

struct DeviceFramingCase {
  const char* name;
  LineSettings settings;
  bool arbitrary;        // the speed through termios2
  tcflag_t parity_kind;  // PARODD and CMSPAR, which a pty keeps
  bool two_stop_bits;
};

class HostSerialLineFraming : public HostSerialLineSettings,
                              public ::testing::WithParamInterface<DeviceFramingCase> {};

// A pty holds the speed, the stop bits and which parity (odd, mark or space, but not that there
// is one at all), so that much of the framing reaches it; the data bits and the parity's enable
// it forces to 8 and off, and RawFraming checks those on the settings as they are made.
TEST_P(HostSerialLineFraming, ReachesTheDeviceAsFarAsAPtyHoldsIt) {
  const DeviceFramingCase& framing = GetParam();
  line_->Apply({.settings = framing.settings});
  const termios settings = DeviceSettings();
  ExpectRaw(settings);
  EXPECT_EQ(settings.c_cflag & (PARODD | CMSPAR), framing.parity_kind);
  EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, framing.two_stop_bits);
  const auto kernel = ReadKernelSpeed(pty_.Slave());
  EXPECT_EQ(kernel.arbitrary, framing.arbitrary);
  EXPECT_EQ(kernel.output, static_cast<unsigned>(framing.settings.bits_per_second));
  EXPECT_EQ(kernel.input, kernel.output);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, HostSerialLineFraming,
    ::testing::Values(
        DeviceFramingCase{
            "At9600EightNoneTwo", {.bits_per_second = 9600, .stop_bits = 2}, false, 0, true},
        DeviceFramingCase{"At115200SevenEvenOne",
                          {.bits_per_second = 115200, .data_bits = 7, .parity = Parity::kEven},
                          false,
                          0,
                          false},
        DeviceFramingCase{"At1000000EightOddOne",
                          {.bits_per_second = 1'000'000, .parity = Parity::kOdd},
                          false,
                          PARODD,
                          false},
        DeviceFramingCase{
            "At31250SixMarkTwo",
            {.bits_per_second = 31250, .data_bits = 6, .parity = Parity::kMark, .stop_bits = 2},
            true,
            PARODD | CMSPAR,
            true},
        DeviceFramingCase{"At250000FiveSpaceOne",
                          {.bits_per_second = 250000, .data_bits = 5, .parity = Parity::kSpace},
                          true,
                          CMSPAR,
                          false}),
    [](const ::testing::TestParamInfo<DeviceFramingCase>& param) {
      return std::string(param.param.name);
    });

struct SpeedCase {
  double bits_per_second;
  bool arbitrary;   // expected to go through termios2
  unsigned output;  // what the kernel then runs at
};

class HostSerialLineSpeed : public HostSerialLineSettings,
                            public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(HostSerialLineSpeed, ReachesTheDevice) {
  const SpeedCase& speed = GetParam();
  line_->Apply({.settings = {.bits_per_second = speed.bits_per_second}});
  const auto kernel = ReadKernelSpeed(pty_.Slave());
  EXPECT_EQ(kernel.arbitrary, speed.arbitrary);
  EXPECT_EQ(kernel.output, speed.output);
  EXPECT_EQ(kernel.input, speed.output);
  ExpectRaw(DeviceSettings());
}

INSTANTIATE_TEST_SUITE_P(Speeds, HostSerialLineSpeed,
                         ::testing::Values(SpeedCase{9600, false, 9600},
                                           SpeedCase{115200, false, 115200},
                                           SpeedCase{9600.4, false, 9600},         // 0.5 bit/s off
                                           SpeedCase{115200.0 / 857, false, 134},  // B134 is 134.5
                                           SpeedCase{10472, true, 10472},
                                           SpeedCase{10472.6, true, 10473},  // rounded
                                           SpeedCase{9601, true, 9601}));

TEST_F(HostSerialLineSettings, StandardSpeedAfterAnArbitraryOneIsStandardAgain) {
  line_->Apply({.settings = {.bits_per_second = 10472}});
  line_->Apply({.settings = {.bits_per_second = 19200}});
  const auto kernel = ReadKernelSpeed(pty_.Slave());
  EXPECT_FALSE(kernel.arbitrary);
  EXPECT_EQ(kernel.output, 19200u);
  const termios settings = DeviceSettings();
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
         cfgetispeed(&a) == cfgetispeed(&b) && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(HostSerialLineEnd, GivesTheDeviceItsSettingsBack) {
  PtyPair pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);  // a fresh pty is cooked, so raw mode shows
  {
    auto line = HostSerialLine::Open(pty.SlavePath());
    ASSERT_TRUE(line) << line.Why();
    line.Value()->Apply(
        {.settings = {.bits_per_second = 10472, .data_bits = 7, .parity = Parity::kEven}});
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
  EXPECT_FALSE(ReadKernelSpeed(pty.Slave()).arbitrary);
}

TEST(HostSerialLineEnd, GivesAnArbitrarySpeedBackAsWell) {
  PtyPair pty;
  line_test::SetKernelArbitrarySpeed(pty.Slave(), 31250);
  {
    auto line = HostSerialLine::Open(pty.SlavePath());
    ASSERT_TRUE(line) << line.Why();
    line.Value()->Apply({.settings = {.bits_per_second = 9600}});
  }
  const auto kernel = ReadKernelSpeed(pty.Slave());
  EXPECT_TRUE(kernel.arbitrary);
  EXPECT_EQ(kernel.output, 31250u);
}

}  // namespace
