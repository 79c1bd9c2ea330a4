// The driver's start-up and its exit handler, run by the exit chain as at the program's end.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dos/exit_chain.h"
#include "serial/serial_driver.h"
#include "tests/serial/driver_fixture.h"

namespace serial_test {
namespace {

using SerialDriverStartUpTest = DriverTest;

TEST_F(SerialDriverStartUpTest, ZeroesTheCountAndHeadsTheExitChainWithoutTouchingHardware) {
  serial::RxCount = 77;
  dos::ExitChainHead() = EarlierExitHandler;

  serial::DriverStartUp();

  EXPECT_EQ(serial::RxCount, 0);
  EXPECT_EQ(dos::ExitChainHead(), serial::PortExitHandler);
  EXPECT_TRUE(bus_.Log().empty());
}

struct ExitCase {
  std::uint8_t port;
  std::uint16_t base;
  std::uint8_t vector;
  pc::InterruptHandler machine_handler;
};

class SerialNormalEndTest : public DriverTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(SerialNormalEndTest, ExitHandlerRunsOnceThenTheHandlersEnteredBeforeIt) {
  const ExitCase c = GetParam();
  dos::ExitChainHead() = EarlierExitHandler;
  serial::DriverStartUp();
  serial::OpenPort(c.port, 9600, "8n1");
  serial::SetFifo(c.port, 14);
  bus_.ClearLog();

  dos::RunExitChain();

  // Reads only, no UART register written and the controller's mask left alone: IRQ3 and IRQ4
  // stay unmasked, now served by the machine's handler again.
  const std::vector<Access> expected = Joined({
      Repeated(16, In(c.base, kEmptyReceiveBuffer)),
      {SetVector(c.vector, c.machine_handler)},
      {Mark(kEarlierExitMark)},
  });
  EXPECT_EQ(bus_.Log(), expected);
  EXPECT_EQ(bus_.VectorOf(c.vector), c.machine_handler);
  EXPECT_EQ(bus_.Latched(0x21), kBootMask & 0xE7);
  EXPECT_EQ(dos::ExitChainHead(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ports, SerialNormalEndTest,
                         ::testing::Values(ExitCase{1, 0x3F8, 0x0C, MachineIrq4Handler},
                                           ExitCase{2, 0x2F8, 0x0B, MachineIrq3Handler}));

using SerialEarlyEndTest = DriverTest;

TEST_F(SerialEarlyEndTest, ChainBeforeOpenPortGivesBackOnlyTheHead) {
  dos::ExitChainHead() = EarlierExitHandler;
  serial::DriverStartUp();

  dos::RunExitChain();

  // No vector read or set, no UART read at a base never chosen.
  EXPECT_EQ(bus_.Log(), std::vector<Access>{Mark(kEarlierExitMark)});
  EXPECT_EQ(bus_.VectorOf(0x0B), MachineIrq3Handler);
  EXPECT_EQ(bus_.VectorOf(0x0C), MachineIrq4Handler);
  EXPECT_EQ(dos::ExitChainHead(), nullptr);
}

TEST_F(SerialEarlyEndTest, ChainWithNothingBeforeTheDriverEndsAfterIt) {
  serial::DriverStartUp();
  serial::OpenPort(1, 9600, "8n1");
  bus_.ClearLog();

  dos::RunExitChain();

  EXPECT_EQ(bus_.Log(), Joined({Repeated(16, In(0x3F8, kEmptyReceiveBuffer)),
                                {SetVector(0x0C, MachineIrq4Handler)}}));
  EXPECT_EQ(dos::ExitChainHead(), nullptr);
}

}  // namespace
}  // namespace serial_test
