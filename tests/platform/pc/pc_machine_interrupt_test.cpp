// When the machine delivers a UART's interrupt, to which vector, and how often.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/platform/pc/machine_fixture.h"

namespace pc::testing {
namespace {

std::vector<std::uint8_t> Sequence(int count, int first = 0) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(first + i));
  return bytes;
}

TEST_F(PcMachineTest, ADrainingHandlerRunsOncePerArrival) {
  OpenCom(1);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  for (int arrival = 1; arrival <= 3; ++arrival) {
    Arrive(1, 3, static_cast<std::uint8_t>(arrival * 3));
    for (int i = 0; i < 10; ++i) In(0x3F8 + kUartLsr);
    EXPECT_EQ(handler_log.calls, arrival);
  }
  EXPECT_EQ(handler_log.bytes, Sequence(9, 3));
}

TEST_F(PcMachineTest, PullingTheLineLeavesDeliveryToTheNextBoundary) {
  OpenCom(1);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  Arrive(1, 1);
  EXPECT_EQ(handler_log.calls, 0);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 1);
}

TEST_F(PcMachineTest, MoreThanAFifoFullArrivingIsStoredInOneRun) {
  OpenCom(1);
  Out(0x3F8 + kUartIirFcr, 0x41);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  Arrive(1, 40);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 1);
  EXPECT_EQ(handler_log.bytes, Sequence(40));
  EXPECT_TRUE(lines[0]->incoming.empty());
}

using Boundary = std::function<void(PcMachine&)>;
struct BoundaryCase {
  const char* name;
  Boundary cross;
};

class BoundaryTest : public PcMachineTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(BoundaryTest, EveryPlatformCallIsAnInstructionBoundary) {
  OpenCom(1);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  Arrive(1, 1);
  GetParam().cross(machine);
  EXPECT_EQ(handler_log.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BoundaryTest,
    ::testing::Values(BoundaryCase{"In", [](PcMachine& m) { m.In(0x80); }},
                      BoundaryCase{"Out", [](PcMachine& m) { m.Out(0x80, 0); }},
                      BoundaryCase{"GetVector", [](PcMachine& m) { m.GetVector(0x21); }},
                      BoundaryCase{"SetVector", [](PcMachine& m) { m.SetVector(0x60, nullptr); }},
                      BoundaryCase{"Deliver", [](PcMachine& m) { m.DeliverPendingInterrupt(); }}),
    CaseName<BoundaryCase>);

struct BlockCase {
  const char* name;
  std::function<void(PcMachineTest&)> block;
};

class BlockedDeliveryTest : public PcMachineTest,
                            public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockedDeliveryTest, NothingIsDeliveredUntilTheWayIsClear) {
  OpenCom(1);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  GetParam().block(*this);
  Arrive(1, 2);
  for (int i = 0; i < 5; ++i) In(0x3F8 + kUartLsr);
  machine.DeliverPendingInterrupt();
  EXPECT_EQ(handler_log.calls, 0);
  EXPECT_EQ(In(0x3F8 + kUartLsr) & kLsrDataReady, kLsrDataReady);  // the bytes wait in the UART
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockedDeliveryTest,
    ::testing::Values(
        BlockCase{"InterruptFlagClear",
                  [](PcMachineTest& fixture) { fixture.machine.SetInterruptFlag(false); }},
        BlockCase{"Irq4Masked", [](PcMachineTest&) { Out(kPicMaskPort, 0xB8); }},
        BlockCase{"Out2Off", [](PcMachineTest&) { Out(0x3F8 + kUartMcr, kMcrDtr | kMcrRts); }},
        BlockCase{"ReceiveInterruptDisabled", [](PcMachineTest&) { Out(0x3F8 + kUartIer, 0); }},
        BlockCase{"Irq3InService",
                  [](PcMachineTest& fixture) {
                    SetVector(0x0B, &DrainWithoutEoi);  // COM2's handler forgets the controller
                    fixture.OpenCom(2);
                    fixture.Arrive(2, 1);
                    In(kPicMaskPort);
                    handler_log.calls = 0;
                  }}),
    CaseName<BlockCase>);

TEST_F(PcMachineTest, AUartInLoopbackInterruptsNobodyUntilItLeavesIt) {
  OpenCom(1);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  Out(0x3F8 + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2 | kMcrLoop);
  Out(0x3F8 + kUartData, 0x5A);
  for (int i = 0; i < 5; ++i) In(0x3F8 + kUartLsr);
  EXPECT_EQ(handler_log.calls, 0);

  Out(0x3F8 + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 1);
  EXPECT_EQ(handler_log.bytes, std::vector<std::uint8_t>{0x5A});
}

TEST_F(PcMachineTest, ClearingTheFlagHoldsTheInterruptUntilItIsSetAgain) {
  OpenCom(1);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  {
    const InterruptGuard guard;
    Arrive(1, 1);
    In(0x3F8 + kUartLsr);
    EXPECT_EQ(handler_log.calls, 0);
  }
  In(0x3F8 + kUartLsr);
  EXPECT_EQ(handler_log.calls, 1);
}

TEST_F(PcMachineTest, ALevelInServiceWaitsForItsEndOfInterrupt) {
  OpenCom(1);
  SetVector(0x0C, &DrainWithoutEoi);
  Arrive(1, 1);
  In(kPicMaskPort);
  Arrive(1, 1);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 1);

  Out(kPicCommandPort, kNonSpecificEoi);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 2);
}

TEST_F(PcMachineTest, TheHandlerRunsWithTheFlagClearAndIsNeverReentered) {
  OpenCom(1);
  SetVector(0x0C, &CrossBoundariesWithCausePending);
  Arrive(1, 1);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 1);
  EXPECT_EQ(handler_log.max_depth, 1);
  EXPECT_FALSE(handler_log.flag_inside);
  EXPECT_TRUE(machine.SetInterruptFlag(true));  // the interrupt return set it again
}

TEST_F(PcMachineTest, AnUndrainedLevelIsDeliveredAgainAfterItsEndOfInterrupt) {
  OpenCom(1);
  SetVector(0x0C, &CrossBoundariesWithCausePending);
  Arrive(1, 1);
  In(kPicMaskPort);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 2);  // a level-triggered request stays up until it is served
}

struct UnhookedCase {
  const char* name;
  bool empty_vector;
};

class UnhookedVectorTest : public PcMachineTest,
                           public ::testing::WithParamInterface<UnhookedCase> {};

// The vector acknowledges the controller, so the level is free again for the handler hooked next.
TEST_P(UnhookedVectorTest, AnUnhookedVectorSendsTheEndOfInterrupt) {
  OpenCom(1);
  if (GetParam().empty_vector) SetVector(0x0C, nullptr);
  Arrive(1, 1);
  In(kPicMaskPort);
  Out(kPicCommandPort, 0x0B);
  EXPECT_EQ(In(kPicCommandPort), 0);  // nothing in service
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Vectors, UnhookedVectorTest,
                         ::testing::Values(UnhookedCase{"AsItStarted", false},
                                           UnhookedCase{"Emptied", true}),
                         CaseName<UnhookedCase>);

struct WiringCase {
  const char* name;
  int com;
  std::uint8_t vector;
};

class WiringTest : public PcMachineTest, public ::testing::WithParamInterface<WiringCase> {};

TEST_P(WiringTest, EachComPortInterruptsOnItsIrqVector) {
  SetVector(0x0B, &DrainAndEoi<0x0B>);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  drain_base = kBases[GetParam().com - 1];
  OpenCom(GetParam().com);
  Arrive(GetParam().com, 1, 0x55);
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.vectors, std::vector<std::uint8_t>{GetParam().vector});
  EXPECT_EQ(handler_log.bytes, std::vector<std::uint8_t>{0x55});
}

INSTANTIATE_TEST_SUITE_P(StandardPc, WiringTest,
                         ::testing::Values(WiringCase{"Com1", 1, 0x0C}, WiringCase{"Com2", 2, 0x0B},
                                           WiringCase{"Com3", 3, 0x0C},
                                           WiringCase{"Com4", 4, 0x0B}),
                         CaseName<WiringCase>);

TEST_F(PcMachineTest, Irq3IsServedBeforeIrq4) {
  SetVector(0x0B, &DrainAndEoi<0x0B>);
  SetVector(0x0C, &DrainAndEoi<0x0C>);
  OpenCom(1);
  OpenCom(2);
  {
    const InterruptGuard guard;
    Arrive(1, 1);
    Arrive(2, 1);
  }
  drain_base = kBases[1];
  In(kPicMaskPort);
  drain_base = kBases[0];
  In(kPicMaskPort);
  EXPECT_EQ(handler_log.vectors, (std::vector<std::uint8_t>{0x0B, 0x0C}));
}

}  // namespace
}  // namespace pc::testing
