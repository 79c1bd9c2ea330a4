// Receiving into the ring buffer (PortInterrupt) and sending by polling (SendByte), on COM1.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "serial/serial_driver.h"
#include "tests/serial/driver_fixture.h"

namespace serial_test {
namespace {

constexpr std::uint16_t kRbr = 0x3F8;
constexpr std::uint16_t kThr = 0x3F8;
constexpr std::uint16_t kIir = 0x3FA;
constexpr std::uint16_t kLsr = 0x3FD;
constexpr std::uint8_t kReceivedData = 0x04;     // identification: received data available
constexpr std::uint8_t kDataReady = 0x61;        // line status: DR with THRE and TEMT
constexpr std::uint8_t kUntouched = 0xEE;        // what the buffer held before the reset
const Access kEndOfInterrupt = Out(0x20, 0x20);  // non-specific EOI to the 8259

// COM1 opened, its I/O forgotten, and the main loop's reset done over a buffer full of old data.
class SerialPortInterruptTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    serial::OpenPort(1, 9600, "8n1");
    bus_.ClearLog();
    FillBuffer(kUntouched);
    serial::RxCount = 0;
  }

  // One interrupt that finds `byte` alone in the receiver.
  void ReceiveOne(std::uint8_t byte) {
    bus_.Script(kIir, {kReceivedData});
    bus_.Script(kRbr, {byte});
    serial::PortInterrupt();
  }
};

TEST_F(SerialPortInterruptTest, ThreeBytesAfterAResetFillPositionsZeroToTwo) {
  ReceiveOne(0x55);
  ReceiveOne(0x00);
  ReceiveOne(0xA7);

  EXPECT_EQ(serial::RxCount, 3);
  std::array<std::uint8_t, 256> expected{};
  expected.fill(kUntouched);
  expected[0] = 0x55;
  expected[1] = 0x00;
  expected[2] = 0xA7;
  EXPECT_EQ(BufferContents(), expected);
}

TEST_F(SerialPortInterruptTest, CountWrapsTo0At256AndThe257thOverwritesTheFirst) {
  for (int k = 1; k <= 256; ++k) {
    ReceiveOne(static_cast<std::uint8_t>(k));
    ASSERT_EQ(serial::RxCount, k % 256) << "after byte " << k;
  }
  EXPECT_EQ(serial::RxBuffer[255], 0x00);  // the 256th byte
  EXPECT_EQ(serial::RxBuffer[0], 0x01);

  ReceiveOne(0xAB);

  EXPECT_EQ(serial::RxBuffer[0], 0xAB);
  EXPECT_EQ(serial::RxCount, 1);
  EXPECT_EQ(serial::RxBuffer[1], 0x02);
}

TEST_F(SerialPortInterruptTest, WholeFifoIsStoredInOneRunFirstByteWithoutLineStatus) {
  serial::RxCount = 10;
  bus_.Script(kIir, {0xC4});  // FIFOs on, received data at the trigger level
  bus_.Script(kRbr, {0x11, 0x22, 0x33, 0x44});
  bus_.Script(kLsr, {kDataReady, kDataReady, kDataReady});

  serial::PortInterrupt();

  const std::vector<Access> expected{
      In(kIir, 0xC4),       In(kRbr, 0x11),       In(kLsr, kDataReady),
      In(kRbr, 0x22),       In(kLsr, kDataReady), In(kRbr, 0x33),
      In(kLsr, kDataReady), In(kRbr, 0x44),       In(kLsr, kTransmitterIdle),
      kEndOfInterrupt};
  EXPECT_EQ(bus_.Log(), expected);
  EXPECT_EQ(serial::RxCount, 14);
  EXPECT_EQ(serial::RxBuffer[10], 0x11);
  EXPECT_EQ(serial::RxBuffer[11], 0x22);
  EXPECT_EQ(serial::RxBuffer[12], 0x33);
  EXPECT_EQ(serial::RxBuffer[13], 0x44);
  EXPECT_EQ(serial::RxBuffer[14], kUntouched);
}

TEST_F(SerialPortInterruptTest, OneRunWrapsPastTheBufferEnd) {
  serial::RxCount = 254;
  bus_.Script(kIir, {0xCC});  // character time-out
  bus_.Script(kRbr, {0x01, 0x02, 0x03});
  bus_.Script(kLsr, {kDataReady, kDataReady});

  serial::PortInterrupt();

  EXPECT_EQ(serial::RxBuffer[254], 0x01);
  EXPECT_EQ(serial::RxBuffer[255], 0x02);
  EXPECT_EQ(serial::RxBuffer[0], 0x03);
  EXPECT_EQ(serial::RxCount, 1);
}

TEST_F(SerialPortInterruptTest, BytesWithLineErrorsAreStoredUnchanged) {
  // Overrun, parity, framing and break flags beside data ready.
  bus_.Script(kIir, {kReceivedData});
  bus_.Script(kRbr, {0xF0, 0x0F});
  bus_.Script(kLsr, {0x1F | 0x60});

  serial::PortInterrupt();

  EXPECT_EQ(serial::RxCount, 2);
  EXPECT_EQ(serial::RxBuffer[0], 0xF0);
  EXPECT_EQ(serial::RxBuffer[1], 0x0F);
}

class SerialOtherCauseTest : public SerialPortInterruptTest,
                             public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(SerialOtherCauseTest, StoresNothingAndStillSendsTheEndOfInterrupt) {
  serial::RxCount = 5;
  bus_.Script(kIir, {GetParam()});
  bus_.Script(kRbr, {0x99});
  bus_.Script(kLsr, {kDataReady});

  serial::PortInterrupt();

  EXPECT_EQ(bus_.Log(), (std::vector<Access>{In(kIir, GetParam()), kEndOfInterrupt}));
  EXPECT_EQ(serial::RxCount, 5);
  std::array<std::uint8_t, 256> untouched{};
  untouched.fill(kUntouched);
  EXPECT_EQ(BufferContents(), untouched);
}

// None pending, transmitter empty, modem status, and the same with the FIFO bits set.
INSTANTIATE_TEST_SUITE_P(IdentificationBit2Clear, SerialOtherCauseTest,
                         ::testing::Values(0x01, 0x02, 0x00, 0xC1, 0xC2));

using SerialOpenedCom2Test = DriverTest;

TEST_F(SerialOpenedCom2Test, InterruptAndSendUseTheOpenedPortsRegisters) {
  serial::OpenPort(2, 9600, "8n1");
  bus_.ClearLog();
  bus_.Script(0x2FA, {kReceivedData});
  bus_.Script(0x2F8, {0x42});

  serial::PortInterrupt();
  serial::SendByte(0x55);

  const std::vector<Access> expected{In(0x2FA, kReceivedData),    In(0x2F8, 0x42),
                                     In(0x2FD, kTransmitterIdle), kEndOfInterrupt,
                                     In(0x2FD, kTransmitterIdle), Out(0x2F8, 0x55)};
  EXPECT_EQ(bus_.Log(), expected);
  EXPECT_EQ(serial::RxBuffer[0], 0x42);
}

using SerialSendByteTest = SerialPortInterruptTest;

TEST_F(SerialSendByteTest, KeepsReadingLineStatusUntilTheHoldingRegisterEmpties) {
  // Data ready and every other bit but THRE: only bit 5 lets the byte go.
  bus_.Script(kLsr, {0x00, 0x01, 0x9E, 0x00, 0x20});

  serial::SendByte(0x55);

  const std::vector<Access> expected{In(kLsr, 0x00), In(kLsr, 0x01), In(kLsr, 0x9E),
                                     In(kLsr, 0x00), In(kLsr, 0x20), Out(kThr, 0x55)};
  EXPECT_EQ(bus_.Log(), expected);
}

TEST_F(SerialSendByteTest, WritesAtOnceWhenTheHoldingRegisterIsEmpty) {
  serial::SendByte(0xA5);

  EXPECT_EQ(bus_.Log(), (std::vector<Access>{In(kLsr, kTransmitterIdle), Out(kThr, 0xA5)}));
}

}  // namespace
}  // namespace serial_test
