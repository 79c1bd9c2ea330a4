// The receive FIFO: what it takes from the line, and how identification reports it.

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/pc/uart_fixture.h"

namespace pc::testing {
namespace {

constexpr std::uint8_t kCauseMask = 0x0F;

TEST_F(UartTest, FifoControlTurnsTheIdentificationFifoBitsOnAndOff) {
  EXPECT_EQ(Iir(), kIirNoInterrupt);
  uart.Write(kUartIirFcr, 0x41);
  EXPECT_EQ(Iir(), kIirFifosOn | kIirNoInterrupt);
  uart.Write(kUartIirFcr, 0x06);  // the driver's "level 0": resets without the enable bit
  EXPECT_EQ(Iir(), kIirNoInterrupt);
}

struct TriggerCase {
  const char* name;
  std::uint8_t fcr;
  std::size_t level;
};

class UartTriggerTest : public UartTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(UartTriggerTest, TimeOutBelowTheTriggerLevelReceivedDataFromIt) {
  uart.Write(kUartIirFcr, GetParam().fcr);
  uart.Write(kUartIer, kIerRxData);
  const std::size_t level = GetParam().level;
  if (level > 1) {
    Arrive(level - 1);
    EXPECT_EQ(Iir(), kIirFifosOn | kIirTimeout);
  }
  Arrive(level);
  EXPECT_EQ(Iir(), kIirFifosOn | kIirRxData);
}

INSTANTIATE_TEST_SUITE_P(Levels, UartTriggerTest,
                         ::testing::Values(TriggerCase{"One", 0x01, 1},
                                           TriggerCase{"Four", 0x41, 4},
                                           TriggerCase{"Eight", 0x81, 8},
                                           TriggerCase{"Fourteen", 0xC1, 14}),
                         CaseName<TriggerCase>);

TEST_F(UartTest, TimeOutFallsBackToReceivedDataAsTheDrainPassesTheLevel) {
  uart.Write(kUartIirFcr, 0x41);
  uart.Write(kUartIer, kIerRxData);
  Arrive(5);
  EXPECT_EQ(Iir() & kCauseMask, kIirRxData);
  Rbr();
  Rbr();
  EXPECT_EQ(Iir() & kCauseMask, kIirTimeout);
  Rbr();
  Rbr();
  Rbr();
  EXPECT_EQ(Iir() & kCauseMask, kIirNoInterrupt);
}

TEST_F(UartTest, WithoutFifosOneByteIsReceivedDataAndThereIsNoTimeOut) {
  uart.Write(kUartIer, kIerRxData);
  Arrive(1);
  EXPECT_EQ(Iir(), kIirRxData);
}

TEST_F(UartTest, PullsOnlyWhatFitsAndTheLineKeepsTheRest) {
  uart.Write(kUartIirFcr, 0x01);
  Arrive(20);
  EXPECT_EQ(line.offered, std::vector<std::size_t>{16});
  EXPECT_EQ(line.incoming.size(), 4U);

  uart.PullFromLine();  // full: nothing to offer, so the line is not asked
  EXPECT_EQ(line.offered, std::vector<std::size_t>{16});
  EXPECT_EQ(line.incoming.size(), 4U);
}

TEST_F(UartTest, WithoutFifosTheReceiveBufferHoldsOneByte) {
  Arrive(3, 0x41);
  EXPECT_EQ(line.offered, std::vector<std::size_t>{1});
  EXPECT_EQ(line.incoming.size(), 2U);
  EXPECT_EQ(Rbr(), 0x41);  // the read that empties it takes the next one
  EXPECT_EQ(Rbr(), 0x42);
  EXPECT_EQ(Rbr(), 0x43);
  EXPECT_EQ(Lsr() & kLsrDataReady, 0);
}

TEST_F(UartTest, ReadThatEmptiesAFullFifoPullsAgainSoNothingWaitsBehind) {
  uart.Write(kUartIirFcr, 0x41);
  Arrive(40);
  std::vector<std::uint8_t> drained;
  do {
    drained.push_back(Rbr());
  } while ((Lsr() & kLsrDataReady) != 0);

  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(drained, expected);
  // The third pull came back short of the room offered, so the line is not asked again.
  EXPECT_EQ(line.offered, (std::vector<std::size_t>{16, 16, 16}));
}

TEST_F(UartTest, AFifoThatWasNotFilledCostsNoExtraRead) {
  uart.Write(kUartIirFcr, 0x41);
  Arrive(3);
  Rbr();
  Rbr();
  Rbr();
  Rbr();  // an empty buffer reads its last byte again and asks nobody
  EXPECT_EQ(line.offered, std::vector<std::size_t>{16});
}

TEST_F(UartTest, AnEmptyReceiveBufferRepeatsTheLastByte) {
  Arrive(1, 0x7E);
  EXPECT_EQ(Rbr(), 0x7E);
  EXPECT_EQ(Rbr(), 0x7E);
}

TEST_F(UartTest, PullAfterPartialDrainKeepsTheOrder) {
  uart.Write(kUartIirFcr, 0x01);
  Arrive(10, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Rbr(), i);
  Arrive(10, 10);  // room for 10 more behind the 6 still waiting
  std::vector<std::uint8_t> rest;
  while ((Lsr() & kLsrDataReady) != 0) rest.push_back(Rbr());
  ASSERT_EQ(rest.size(), 16U);
  for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i], i + 4);
}

struct ResetCase {
  const char* name;
  std::uint8_t fcr;
};

class UartFifoResetTest : public UartTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(UartFifoResetTest, EmptiesTheReceiveFifoAndDropsTheInterrupt) {
  uart.Write(kUartIirFcr, 0x41);
  uart.Write(kUartIer, kIerRxData);
  Arrive(3);
  uart.Write(kUartIirFcr, GetParam().fcr);
  EXPECT_EQ(Lsr() & kLsrDataReady, 0);
  EXPECT_EQ(Iir() & kCauseMask, kIirNoInterrupt);
}

INSTANTIATE_TEST_SUITE_P(Resets, UartFifoResetTest,
                         ::testing::Values(ResetCase{"ReceiveReset", 0x43},
                                           ResetCase{"FifosOff", 0x00}),
                         CaseName<ResetCase>);

TEST_F(UartTest, ResetBitsWithoutTheEnableBitAreIgnored) {
  Arrive(1);
  uart.Write(kUartIirFcr, kFcrRxReset | kFcrTxReset);
  EXPECT_NE(Lsr() & kLsrDataReady, 0);
}

TEST_F(UartTest, RewritingFifoControlWithoutAResetKeepsTheData) {
  uart.Write(kUartIirFcr, 0x41);
  Arrive(3);
  uart.Write(kUartIirFcr, 0xC1);
  EXPECT_NE(Lsr() & kLsrDataReady, 0);
}

TEST_F(UartTest, LoopbackLeavesTheLineInputWhereItIs) {
  uart.Write(kUartMcr, kMcrLoop);
  Arrive(5);
  EXPECT_TRUE(line.offered.empty());
  EXPECT_EQ(line.incoming.size(), 5U);
}

}  // namespace
}  // namespace pc::testing
