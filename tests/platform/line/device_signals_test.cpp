// What a host serial line makes of its device's modem lines, counters and break, from tables of
// what the host's calls answer. No adapter is at hand here, so a fake stands for the calls; a
// pty, which refuses most of them, is the real one in host_serial_line_test.

#include "platform/line/device_signals.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using line::DeviceSignals;
using line::LineErrorCounts;
using line::ModemStatus;

// The calls as a table says they answer; what was set is kept.
class FakeControl final : public line::SerialControl {
 public:
  int ReadModemBits(int& bits) const override {
    bits = modem_bits;
    return modem_error;
  }
  int ChangeModemBits(int raise, int lower) override {
    changes.push_back({raise, lower});
    return modem_error;
  }
  int ReadCounters(serial_icounter_struct& into) const override {
    into = counters;
    return counters_error;
  }
  int SetBreak(bool on) override {
    breaks.push_back(on);
    return 0;
  }

  struct Change {
    int raise;
    int lower;
    friend bool operator==(const Change&, const Change&) = default;
  };

  int modem_bits = 0;
  int modem_error = 0;
  serial_icounter_struct counters{};
  int counters_error = 0;
  std::vector<Change> changes;
  std::vector<bool> breaks;
};

serial_icounter_struct Counters(int frame, int parity, int overrun, int buf_overrun, int brk) {
  serial_icounter_struct counters{};
  counters.frame = frame;
  counters.parity = parity;
  counters.overrun = overrun;
  counters.buf_overrun = buf_overrun;
  counters.brk = brk;
  return counters;
}

std::string Why(const char* why) { return why == nullptr ? "(none)" : why; }

struct ModemCase {
  const char* name;
  int bits;
  int error;
  bool pty;
  std::optional<ModemStatus> status;
  const char* why;
};

class DeviceModemLines : public testing::TestWithParam<ModemCase> {};

TEST_P(DeviceModemLines, AreTheDriversOrWhyNot) {
  const ModemCase& modem = GetParam();
  FakeControl control;
  control.modem_bits = modem.bits;
  control.modem_error = modem.error;
  DeviceSignals signals;
  signals.Attach(control, modem.pty);
  EXPECT_EQ(signals.ReadModemStatus(), modem.status);
  EXPECT_EQ(Why(signals.NoModemStatusWhy()), Why(modem.why));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeviceModemLines,
    testing::Values(
        ModemCase{"NoneUp", TIOCM_DTR | TIOCM_RTS, 0, false, ModemStatus{}, nullptr},
        ModemCase{"EachInput", TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR, 0, false,
                  ModemStatus{.cts = true, .dsr = true, .ring = true, .carrier = true}, nullptr},
        ModemCase{"CtsAndCarrier", TIOCM_CTS | TIOCM_CAR, 0, false,
                  ModemStatus{.cts = true, .dsr = false, .ring = false, .carrier = true}, nullptr},
        ModemCase{"APty", 0, ENOTTY, true, std::nullopt, "a pty has no modem lines"},
        ModemCase{"ADriverWithout", 0, EINVAL, false, std::nullopt,
                  "the device's driver gives no modem lines"},
        ModemCase{"ADeviceThatFails", 0, EIO, false, std::nullopt,
                  "the device did not give its modem lines"}),
    [](const testing::TestParamInfo<ModemCase>& param) { return std::string(param.param.name); });

// A device that went before it ever counted: neither modem lines nor counts while it is away.
TEST(DeviceSignals, AwayTheDeviceHasNeitherModemLinesNorCounts) {
  FakeControl control;
  control.modem_bits = TIOCM_CTS;
  control.counters_error = ENOTTY;
  DeviceSignals signals;
  signals.Attach(control, false);
  signals.Detach();
  EXPECT_EQ(signals.ReadModemStatus(), std::nullopt);
  EXPECT_EQ(Why(signals.NoModemStatusWhy()), "the device is not there now");
  EXPECT_EQ(Why(signals.ReadLineErrors().why), "the device is not there now");
}

TEST(DeviceSignals, SetsTheOutputsWithoutTouchingOtherBitsAndTheBreak) {
  FakeControl control;
  DeviceSignals signals;
  signals.Attach(control, false);
  signals.SetModemLines({.dtr = true, .rts = false});
  signals.SetModemLines({.dtr = false, .rts = true});
  signals.SetModemLines({.dtr = true, .rts = true});
  signals.SetModemLines({.dtr = false, .rts = false});
  signals.SetBreak(true);
  signals.SetBreak(false);
  using Change = FakeControl::Change;
  EXPECT_EQ(control.changes, (std::vector<Change>{{TIOCM_DTR, TIOCM_RTS},
                                                  {TIOCM_RTS, TIOCM_DTR},
                                                  {TIOCM_DTR | TIOCM_RTS, 0},
                                                  {0, TIOCM_DTR | TIOCM_RTS}}));
  EXPECT_EQ(control.breaks, (std::vector<bool>{true, false}));
  signals.Detach();
  signals.SetModemLines({.dtr = true, .rts = true});
  signals.SetBreak(true);
  EXPECT_EQ(control.changes.size(), 4u) << "nothing reaches a device that has gone";
  EXPECT_EQ(control.breaks.size(), 2u);
}

// One step of a line's life: a device opened with its counters where they stand, a reading, or
// the device gone.
struct CountStep {
  enum class Kind { kOpen, kRead, kGone } kind;
  serial_icounter_struct driver;          // what the driver's counters stand at now
  std::optional<LineErrorCounts> counts;  // what the line reads then
};

struct CountCase {
  const char* name;
  std::vector<CountStep> steps;
};

class DeviceCounts : public testing::TestWithParam<CountCase> {};

TEST_P(DeviceCounts, StartAtTheOpenAndOnlyGrow) {
  FakeControl control;
  DeviceSignals signals;
  int step_number = 0;
  for (const CountStep& step : GetParam().steps) {
    control.counters = step.driver;
    switch (step.kind) {
      case CountStep::Kind::kOpen:
        signals.Attach(control, false);
        break;
      case CountStep::Kind::kGone:
        signals.Detach();
        break;
      case CountStep::Kind::kRead:
        break;
    }
    EXPECT_EQ(signals.ReadLineErrors().counts, step.counts) << "step " << step_number;
    ++step_number;
  }
}

using Kind = CountStep::Kind;

INSTANTIATE_TEST_SUITE_P(
    Lives, DeviceCounts,
    testing::Values(
        CountCase{"FromWhereTheDriverStoodAtTheOpen",
                  {{Kind::kOpen, Counters(5, 6, 7, 8, 9), LineErrorCounts{}},
                   {Kind::kRead, Counters(6, 6, 9, 8, 10),
                    LineErrorCounts{.frame = 1, .overrun = 2, .brk = 1}},
                   {Kind::kRead, Counters(6, 7, 9, 11, 10),
                    LineErrorCounts{
                        .frame = 1, .parity = 1, .overrun = 2, .buffer_overrun = 3, .brk = 1}}}},
        CountCase{"AcrossTheDriversWrap",
                  {{Kind::kOpen, Counters(-2, 0, 0, 0, 0), LineErrorCounts{}},
                   {Kind::kRead, Counters(3, 0, 0, 0, 0), LineErrorCounts{.frame = 5}}}},
        // An adapter unplugged and plugged in again counts from zero; the line goes on from
        // what it had, and the counts stand while it is away.
        CountCase{"OverAReopen",
                  {{Kind::kOpen, Counters(100, 0, 0, 0, 50), LineErrorCounts{}},
                   {Kind::kRead, Counters(102, 0, 0, 0, 51), LineErrorCounts{.frame = 2, .brk = 1}},
                   {Kind::kGone, Counters(103, 0, 0, 0, 51), LineErrorCounts{.frame = 3, .brk = 1}},
                   {Kind::kRead, Counters(0, 0, 0, 0, 0), LineErrorCounts{.frame = 3, .brk = 1}},
                   {Kind::kOpen, Counters(0, 0, 0, 0, 0), LineErrorCounts{.frame = 3, .brk = 1}},
                   {Kind::kRead, Counters(0, 4, 0, 0, 1),
                    LineErrorCounts{.frame = 3, .parity = 4, .brk = 2}}}}),
    [](const testing::TestParamInfo<CountCase>& param) { return std::string(param.param.name); });

struct NoCountsCase {
  const char* name;
  int error;
  bool pty;
  const char* why;
};

class DeviceWithoutCounts : public testing::TestWithParam<NoCountsCase> {};

TEST_P(DeviceWithoutCounts, SaysWhy) {
  FakeControl control;
  control.counters_error = GetParam().error;
  DeviceSignals signals;
  signals.Attach(control, GetParam().pty);
  const line::LineErrorReading reading = signals.ReadLineErrors();
  EXPECT_EQ(reading.counts, std::nullopt);
  EXPECT_EQ(Why(reading.why), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeviceWithoutCounts,
                         testing::Values(NoCountsCase{"APty", ENOTTY, true,
                                                      "a pty counts no errors"},
                                         NoCountsCase{"ADriverWithout", EINVAL, false,
                                                      "the device's driver counts no errors"},
                                         NoCountsCase{"ADeviceThatFails", EIO, false,
                                                      "the device did not give its counts"}),
                         [](const testing::TestParamInfo<NoCountsCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
