// Line and modem status, the transmitter, the internal loopback, and how the interrupt causes
// rank and reach the controller.

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/pc/uart_fixture.h"

namespace pc::testing {
namespace {

using line::ModemStatus;

TEST_F(UartTest, LineStatusShowsAnIdleTransmitterAndDataReady) {
  EXPECT_EQ(Lsr(), kLsrThre | kLsrTemt);
  Arrive(1);
  EXPECT_EQ(Lsr(), kLsrThre | kLsrTemt | kLsrDataReady);
}

TEST_F(UartTest, AWrittenByteGoesToTheLineAndTheTransmitterIsEmptyAgainAtOnce) {
  uart.Write(kUartData, 0x55);
  uart.Write(kUartData, 0xAA);
  EXPECT_EQ(line.sent, (std::vector<std::uint8_t>{0x55, 0xAA}));
  EXPECT_EQ(Lsr() & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
}

TEST_F(UartTest, TransmitterEmptyInterruptIsClearedByReadingIdentificationAndRaisedByAWrite) {
  uart.Write(kUartIer, kIerThre);
  EXPECT_EQ(Iir(), kIirThre);  // enabled while THR is empty: due at once
  EXPECT_EQ(Iir(), kIirNoInterrupt);
  uart.Write(kUartData, 0x55);
  EXPECT_EQ(Iir(), kIirThre);
  uart.Write(kUartData, 0x55);
  uart.Write(kUartIer, 0);
  EXPECT_EQ(Iir(), kIirNoInterrupt);
}

TEST_F(UartTest, IdentificationOfAHigherCauseLeavesTheTransmitterInterruptPending) {
  uart.Write(kUartIer, kIerRxData | kIerThre);
  Arrive(1);
  EXPECT_EQ(Iir(), kIirRxData);
  Rbr();
  EXPECT_EQ(Iir(), kIirThre);
}

TEST_F(UartTest, ModemStatusReportsInputsAndTheChangesSinceItWasLastRead) {
  line.status = ModemStatus{.cts = true};
  EXPECT_EQ(Msr(), kMsrCts | kMsrDeltaCts);
  EXPECT_EQ(Msr(), kMsrCts);

  line.status = ModemStatus{.cts = true, .dsr = true, .ring = true, .carrier = true};
  EXPECT_EQ(Msr(), kMsrCts | kMsrDsr | kMsrRi | kMsrDcd | kMsrDeltaDsr | kMsrDeltaDcd);

  line.status = ModemStatus{.cts = true, .dsr = true, .carrier = true};
  EXPECT_EQ(Msr(), kMsrCts | kMsrDsr | kMsrDcd | kMsrTrailingRi);

  line.status = std::nullopt;  // a line that cannot tell: every input inactive
  EXPECT_EQ(Msr(), kMsrDeltaCts | kMsrDeltaDsr | kMsrDeltaDcd);
  EXPECT_EQ(Msr(), 0);
}

// A remote port tells its inputs some time after the outputs changed; until then the pins
// show what it told last, so that nothing seems to move twice.
TEST_F(UartTest, ModemStatusOwedByTheFarEndLeavesTheInputsAsTheyWere) {
  line.status = ModemStatus{.cts = true, .dsr = true};
  EXPECT_EQ(Msr(), kMsrCts | kMsrDsr | kMsrDeltaCts | kMsrDeltaDsr);
  line.status = std::nullopt;
  line.status_owed = true;
  EXPECT_EQ(Msr(), kMsrCts | kMsrDsr);
  line.status = ModemStatus{.cts = false, .dsr = true};
  line.status_owed = false;
  EXPECT_EQ(Msr(), kMsrDsr | kMsrDeltaCts);
}

TEST_F(UartTest, RingStartingIsNoDelta) {
  line.status = ModemStatus{.ring = true};
  EXPECT_EQ(Msr(), kMsrRi);
}

TEST_F(UartTest, LoopbackReturnsTransmittedBytesAndSendsNothing) {
  uart.Write(kUartIirFcr, 0x01);
  uart.Write(kUartMcr, kMcrLoop);
  uart.Write(kUartData, 0x55);
  uart.Write(kUartData, 0xAA);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(Rbr(), 0x55);
  EXPECT_EQ(Rbr(), 0xAA);
  EXPECT_EQ(Lsr() & kLsrDataReady, 0);
}

struct MirrorCase {
  const char* name;
  std::uint8_t outputs;
  std::uint8_t inputs;
};

class UartLoopMirrorTest : public UartTest, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(UartLoopMirrorTest, ModemStatusInputsFollowModemControlOutputs) {
  line.status = ModemStatus{.cts = true, .dsr = true, .ring = true, .carrier = true};
  uart.Write(kUartMcr, kMcrLoop | GetParam().outputs);
  EXPECT_EQ(Msr() & 0xF0, GetParam().inputs);
}

INSTANTIATE_TEST_SUITE_P(
    Wires, UartLoopMirrorTest,
    ::testing::Values(MirrorCase{"None", 0, 0}, MirrorCase{"DtrToDsr", kMcrDtr, kMsrDsr},
                      MirrorCase{"RtsToCts", kMcrRts, kMsrCts},
                      MirrorCase{"Out1ToRi", kMcrOut1, kMsrRi},
                      MirrorCase{"Out2ToDcd", kMcrOut2, kMsrDcd},
                      MirrorCase{"All", kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2, 0xF0}),
    CaseName<MirrorCase>);

TEST_F(UartTest, ChangingAnOutputInLoopbackRaisesTheModemStatusInterrupt) {
  uart.Write(kUartIer, kIerModemStatus);
  uart.Write(kUartMcr, kMcrLoop);
  EXPECT_EQ(Iir(), kIirNoInterrupt);
  uart.Write(kUartMcr, kMcrLoop | kMcrRts);
  EXPECT_EQ(Iir(), kIirModemStatus);
  EXPECT_EQ(Msr(), kMsrCts | kMsrDeltaCts);
  EXPECT_EQ(Iir(), kIirNoInterrupt);
}

TEST_F(UartTest, LoopbackOverrunKeepsTheFifoAndReportsOnce) {
  uart.Write(kUartIirFcr, 0x01);
  uart.Write(kUartMcr, kMcrLoop);
  for (int i = 0; i < 17; ++i) uart.Write(kUartData, static_cast<std::uint8_t>(i));
  EXPECT_EQ(Lsr(), kLsrThre | kLsrTemt | kLsrDataReady | kLsrOverrun);
  EXPECT_EQ(Lsr(), kLsrThre | kLsrTemt | kLsrDataReady);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Rbr(), i);
}

TEST_F(UartTest, WithoutFifosAnOverrunReplacesTheUnreadByte) {
  uart.Write(kUartMcr, kMcrLoop);
  uart.Write(kUartData, 0x01);
  uart.Write(kUartData, 0x02);
  EXPECT_NE(Lsr() & kLsrOverrun, 0);
  EXPECT_EQ(Rbr(), 0x02);
}

// All four causes at once come out one by one, highest first, each cleared its own way.
TEST_F(UartTest, CausesRankLineStatusReceiveTransmitterModemStatus) {
  uart.Write(kUartIirFcr, 0x01);
  uart.Write(kUartMcr, kMcrLoop);
  for (int i = 0; i < 17; ++i) uart.Write(kUartData, static_cast<std::uint8_t>(i));
  uart.Write(kUartMcr, kMcrLoop | kMcrDtr);
  uart.Write(kUartIer, kIerRxData | kIerThre | kIerLineStatus | kIerModemStatus);

  EXPECT_EQ(Iir(), kIirFifosOn | kIirLineStatus);
  Lsr();
  EXPECT_EQ(Iir(), kIirFifosOn | kIirRxData);
  while ((Lsr() & kLsrDataReady) != 0) Rbr();
  EXPECT_EQ(Iir(), kIirFifosOn | kIirThre);
  EXPECT_EQ(Iir(), kIirFifosOn | kIirModemStatus);
  Msr();
  EXPECT_EQ(Iir(), kIirFifosOn | kIirNoInterrupt);
}

TEST_F(UartTest, OnlyOut2LetsThePendingInterruptOut) {
  uart.Write(kUartIer, kIerRxData);
  Arrive(1);
  EXPECT_FALSE(uart.InterruptOutput());
  EXPECT_EQ(Iir(), kIirRxData);  // pending all the same

  uart.Write(kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(uart.InterruptOutput());
  uart.Write(kUartMcr, kMcrDtr | kMcrRts);
  EXPECT_FALSE(uart.InterruptOutput());
  uart.Write(kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  Rbr();
  EXPECT_FALSE(uart.InterruptOutput());
}

// The loopback forces every modem output inactive on its pin, OUT2 too, and OUT2's pin is what
// lets the interrupt onto the bus: the cause is there to be read, but no interrupt goes out.
TEST_F(UartTest, LoopbackKeepsTheInterruptOffThePinWhileIdentificationShowsTheCause) {
  uart.Write(kUartIer, kIerRxData);
  uart.Write(kUartMcr, kMcrDtr | kMcrRts | kMcrOut2 | kMcrLoop);
  uart.Write(kUartData, 0x55);
  EXPECT_EQ(Iir(), kIirRxData);
  EXPECT_FALSE(uart.InterruptOutput());

  uart.Write(kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(uart.InterruptOutput());
  EXPECT_EQ(Rbr(), 0x55);
  EXPECT_FALSE(uart.InterruptOutput());
}

TEST_F(UartTest, NoCauseIsRaisedWhileItsEnableBitIsClear) {
  uart.Write(kUartMcr, kMcrOut2 | kMcrLoop);
  uart.Write(kUartIer, 0);
  for (int i = 0; i < 2; ++i) uart.Write(kUartData, 0x55);  // data, overrun, THRE, modem deltas
  EXPECT_EQ(Iir(), kIirNoInterrupt);
  EXPECT_FALSE(uart.InterruptOutput());
}

}  // namespace
}  // namespace pc::testing
