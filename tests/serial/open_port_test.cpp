// Programming the UART and the interrupt controller: OpenPort and SetFifo.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "serial/serial_driver.h"
#include "tests/serial/driver_fixture.h"

namespace serial_test {
namespace {

using SerialOpenPortTest = DriverTest;

TEST_F(SerialOpenPortTest, Com1At9600With8n1DoesExactlyThisIo) {
  serial::OpenPort(1, 9600, "8n1");

  const std::vector<Access> expected = Joined({
      {In(0x21, 0xA5), Out(0x21, 0xBD)},  // IRQ3 and IRQ4 masked, other bits kept
      {Out(0x3FB, 0x80), Out(0x3F8, 0x0C), Out(0x3F9, 0x00), Out(0x3FB, 0x03), Out(0x3F9, 0x01),
       Out(0x3FC, 0x0B)},
      Repeated(16, In(0x3F8, kEmptyReceiveBuffer)),
      {GetVector(0x0C, MachineIrq4Handler), SetVector(0x0C, serial::PortInterrupt)},
      {In(0x21, 0xBD), Out(0x21, 0xA5)},  // both unmasked, other bits kept
  });
  EXPECT_EQ(bus_.Log(), expected);
  EXPECT_EQ(bus_.VectorOf(0x0C), serial::PortInterrupt);
  EXPECT_EQ(bus_.VectorOf(0x0B), MachineIrq3Handler);
}

TEST_F(SerialOpenPortTest, SetFifoOfCom1AtLevel14Writes0x41ToFifoControl) {
  serial::OpenPort(1, 9600, "8n1");
  bus_.ClearLog();

  serial::SetFifo(1, 14);

  EXPECT_EQ(bus_.Log(), std::vector<Access>{Out(0x3FA, 0x41)});
}

TEST_F(SerialOpenPortTest, IrqsMaskedBeforeAreUnmaskedAfter) {
  bus_.SetLatch(0x21, 0x08 | 0x40);  // IRQ3 and IRQ6 masked

  serial::OpenPort(1, 9600, "8n1");

  EXPECT_EQ(bus_.WritesTo(0x21), (std::vector<std::uint8_t>{0x58, 0x40}));
  EXPECT_EQ(bus_.Latched(0x21), 0x40);
}

struct PortCase {
  std::uint8_t port;
  std::uint16_t base;
  std::uint8_t vector;
  pc::InterruptHandler machine_handler;
};

class SerialPortSelectionTest : public DriverTest,
                                public ::testing::WithParamInterface<PortCase> {};

TEST_P(SerialPortSelectionTest, ProgramsThePortsBaseAndHooksItsVector) {
  const PortCase c = GetParam();

  serial::OpenPort(c.port, 9600, "8n1");

  const std::uint16_t b = c.base;
  const std::vector<Access> expected = Joined({
      {In(0x21, 0xA5), Out(0x21, 0xBD)},
      {Out(b + 3, 0x80), Out(b + 0, 0x0C), Out(b + 1, 0x00), Out(b + 3, 0x03), Out(b + 1, 0x01),
       Out(b + 4, 0x0B)},
      Repeated(16, In(b + 0, kEmptyReceiveBuffer)),
      {GetVector(c.vector, c.machine_handler), SetVector(c.vector, serial::PortInterrupt)},
      {In(0x21, 0xBD), Out(0x21, 0xA5)},
  });
  EXPECT_EQ(bus_.Log(), expected);
}

// Every port but COM1 shares IRQ3's vector, COM3 included.
INSTANTIATE_TEST_SUITE_P(AllPorts, SerialPortSelectionTest,
                         ::testing::Values(PortCase{1, 0x3F8, 0x0C, MachineIrq4Handler},
                                           PortCase{2, 0x2F8, 0x0B, MachineIrq3Handler},
                                           PortCase{3, 0x3E8, 0x0B, MachineIrq3Handler},
                                           PortCase{4, 0x2E8, 0x0B, MachineIrq3Handler}));

struct LineControlCase {
  std::string_view parameters;
  std::uint8_t line_control;
};

class SerialLineControlTest : public DriverTest,
                              public ::testing::WithParamInterface<LineControlCase> {};

TEST_P(SerialLineControlTest, FirstThreeCharactersGiveTheLineControlValue) {
  serial::OpenPort(1, 9600, GetParam().parameters);

  // The first write to line control turns DLAB on; the second is the framing.
  EXPECT_EQ(bus_.WritesTo(0x3FB), (std::vector<std::uint8_t>{0x80, GetParam().line_control}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialLineControlTest,
    ::testing::Values(LineControlCase{"8n1", 0x03}, LineControlCase{"8N1", 0x03},
                      LineControlCase{"7e1", 0x1A}, LineControlCase{"7E2", 0x1E},
                      LineControlCase{"8o1", 0x0B}, LineControlCase{"6O1", 0x09},
                      LineControlCase{"5n2", 0x04}, LineControlCase{"5e2", 0x1C},
                      LineControlCase{"6o2", 0x0D}, LineControlCase{"8n2", 0x07},
                      LineControlCase{"9x3", 0x03},  // unnamed characters: 8 bits, none, one
                      LineControlCase{"8n1xxxxxxxxxxxxx", 0x03},
                      LineControlCase{"7e1 and more text", 0x1A},
                      // Past a short text's end reads as an unnamed character.
                      LineControlCase{"", 0x03}, LineControlCase{"7", 0x02},
                      LineControlCase{"7e", 0x1A}, LineControlCase{"5O", 0x08},
                      // Cut short inside a longer text: what follows is not read.
                      LineControlCase{std::string_view("7e2", 2), 0x1A},
                      LineControlCase{std::string_view("5o2", 1), 0x00}));

struct DivisorCase {
  double bits_per_second;
  std::uint16_t divisor;
};

class SerialDivisorTest : public DriverTest, public ::testing::WithParamInterface<DivisorCase> {};

TEST_P(SerialDivisorTest, LatchGetsTheRoundedQuotientLowByteFirst) {
  serial::OpenPort(1, GetParam().bits_per_second, "8n1");

  const std::vector<Access>& log = bus_.Log();
  ASSERT_GE(log.size(), 5u);
  const std::uint16_t divisor = GetParam().divisor;
  EXPECT_EQ(log[2], Out(0x3FB, 0x80));
  EXPECT_EQ(log[3], Out(0x3F8, static_cast<std::uint8_t>(divisor & 0xFF)));
  EXPECT_EQ(log[4], Out(0x3F9, static_cast<std::uint8_t>(divisor >> 8)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialDivisorTest,
    ::testing::Values(DivisorCase{9600, 12}, DivisorCase{2400, 48}, DivisorCase{115200, 1},
                      DivisorCase{300, 384}, DivisorCase{50, 2304},
                      DivisorCase{10472, 11},  // 11.0008
                      DivisorCase{10000, 12},  // 11.52
                      // Exactly halfway: away from zero, not to even.
                      DivisorCase{230400, 1}, DivisorCase{76800, 2}, DivisorCase{46080, 3},
                      DivisorCase{25600, 5}, DivisorCase{9216, 13}, DivisorCase{460800, 0},  // 0.25
                      // Only the low 16 bits reach the latch.
                      DivisorCase{1.0, 115200 & 0xFFFF}, DivisorCase{0.5, 230400 & 0xFFFF}));

struct FifoCase {
  std::uint8_t level;
  std::uint8_t control;
};

class SerialFifoLevelTest : public DriverTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(SerialFifoLevelTest, LevelGivesTheFifoControlByte) {
  serial::SetFifo(1, GetParam().level);

  EXPECT_EQ(bus_.Log(), std::vector<Access>{Out(0x3FA, GetParam().control)});
}

INSTANTIATE_TEST_SUITE_P(Table, SerialFifoLevelTest,
                         ::testing::Values(FifoCase{0, 0x06}, FifoCase{1, 0x01}, FifoCase{2, 0x41},
                                           FifoCase{3, 0x81}, FifoCase{4, 0xC1}, FifoCase{5, 0x01},
                                           FifoCase{14, 0x41}, FifoCase{255, 0x81}));

TEST_F(SerialOpenPortTest, SetFifoLooksUpItsOwnPortNotTheOpenedOne) {
  serial::OpenPort(1, 9600, "8n1");
  bus_.ClearLog();

  serial::SetFifo(2, 14);
  serial::SetFifo(3, 0);
  serial::SetFifo(4, 1);

  EXPECT_EQ(bus_.Log(),
            (std::vector<Access>{Out(0x2FA, 0x41), Out(0x3EA, 0x06), Out(0x2EA, 0x01)}));
}

}  // namespace
}  // namespace serial_test
