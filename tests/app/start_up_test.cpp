// StartUp's port set-up on a recording bus: the port the first argument chooses, opened at
// 9600 bit/s with "8n1", then its FIFO set with level 14, and nothing else on the bus.

#include "app/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/program_arguments.h"
#include "serial/serial_driver.h"
#include "tests/screen/fake_console.h"
#include "tests/serial/fake_bus.h"

namespace app_test {
namespace {

using serial_test::Access;
using serial_test::Joined;
using serial_test::Repeated;

constexpr std::uint8_t kBiosMask = 0xB8;  // the serial lines masked, as a PC starts
constexpr std::uint8_t kEmptyReceiveBuffer = 0x00;

struct PortChoice {
  const char* name;
  std::vector<std::string> arguments;
  std::uint8_t port;
  std::uint16_t base;
  std::uint8_t vector;
};

class StartUpOnTheBus : public testing::TestWithParam<PortChoice> {
 protected:
  void SetUp() override {
    platform::UseConsoleBackend(console_);
    bus_.SetLatch(pc::kPicMaskPort, kBiosMask);
    for (const std::uint16_t base : {0x3F8, 0x2F8}) {
      bus_.SetIdle(base + 0, kEmptyReceiveBuffer);
      bus_.SetIdle(base + 2, 0x01);  // no interrupt pending
      bus_.SetIdle(base + 5, 0x60);  // transmitter idle
    }
    pc::UsePortIo(bus_);
    serial::ResetDriverStateForTesting();
    dos::SetProgramArguments(GetParam().arguments);
  }

  screen_test::FakeConsole console_;
  serial_test::FakeBus bus_;
};

TEST_P(StartUpOnTheBus, OpensTheChosenPortAt9600With8n1ThenSetsItsFifoTo14) {
  app::StartUp();

  const std::uint16_t b = GetParam().base;
  const std::uint8_t v = GetParam().vector;
  const std::vector<Access> expected = Joined({
      // OpenPort (port, 9600, "8n1"): divisor 12, line control 0x03.
      {serial_test::In(0x21, kBiosMask), serial_test::Out(0x21, kBiosMask | 0x18)},
      {serial_test::Out(b + 3, 0x80), serial_test::Out(b + 0, 0x0C), serial_test::Out(b + 1, 0x00),
       serial_test::Out(b + 3, 0x03), serial_test::Out(b + 1, 0x01), serial_test::Out(b + 4, 0x0B)},
      Repeated(16, serial_test::In(b + 0, kEmptyReceiveBuffer)),
      {serial_test::GetVector(v, nullptr), serial_test::SetVector(v, serial::PortInterrupt)},
      {serial_test::In(0x21, kBiosMask), serial_test::Out(0x21, kBiosMask & 0xE7)},
      // SetFifo (port, 14): FIFOs on, receive trigger level 4.
      {serial_test::Out(b + 2, 0x41)},
  });
  EXPECT_EQ(bus_.Log(), expected);
  EXPECT_EQ(app::PortNumber, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartUpOnTheBus,
    ::testing::Values(PortChoice{"None", {}, 1, 0x3F8, 0x0C},
                      PortChoice{"Minus1", {"-1"}, 1, 0x3F8, 0x0C},
                      PortChoice{"Minus2", {"-2"}, 2, 0x2F8, 0x0B},
                      PortChoice{"Minus3", {"-3"}, 1, 0x3F8, 0x0C},
                      PortChoice{"Plain2", {"2"}, 1, 0x3F8, 0x0C},
                      PortChoice{"Minus2ThenMinus1", {"-2", "-1"}, 2, 0x2F8, 0x0B}),
    [](const testing::TestParamInfo<PortChoice>& param) { return param.param.name; });

}  // namespace
}  // namespace app_test
