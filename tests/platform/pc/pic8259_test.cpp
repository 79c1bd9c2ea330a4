// The master 8259: mask, priorities, in-service and end of interrupt.

#include "platform/pc/pic8259.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/pc/port_io.h"

namespace pc {
namespace {

constexpr std::uint8_t Bit(int irq) { return static_cast<std::uint8_t>(1U << irq); }

TEST(Pic8259Test, StartsWithTheSerialLinesMaskedAsABiosLeavesThem) {
  const Pic8259 pic;
  EXPECT_EQ(pic.Read(kPicMaskPort), 0xB8);
  EXPECT_NE(pic.Read(kPicMaskPort) & Bit(3), 0);
  EXPECT_NE(pic.Read(kPicMaskPort) & Bit(4), 0);
}

TEST(Pic8259Test, MaskRegisterReadsBackWhatWasWritten) {
  Pic8259 pic;
  pic.Write(kPicMaskPort, 0xB8 & 0xE7);
  EXPECT_EQ(pic.Read(kPicMaskPort), 0xA0);
  pic.Write(kPicMaskPort, 0xA0 | 0x18);
  EXPECT_EQ(pic.Read(kPicMaskPort), 0xB8);
}

struct DeliveryCase {
  const char* name;
  std::uint8_t mask;
  std::uint8_t requests;
  std::vector<int> in_service;
  std::optional<int> expected;
};

class PicDeliveryTest : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(PicDeliveryTest, DeliversTheHighestUnmaskedRequestNotBlockedByService) {
  Pic8259 pic;
  pic.Write(kPicMaskPort, GetParam().mask);
  for (const int irq : GetParam().in_service) pic.BeginService(irq);
  pic.SetRequestLines(GetParam().requests);
  EXPECT_EQ(pic.DeliverableIrq(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PicDeliveryTest,
    ::testing::Values(
        DeliveryCase{"Idle", 0x00, 0, {}, std::nullopt},
        DeliveryCase{"Unmasked", 0x00, Bit(4), {}, 4},
        DeliveryCase{"Masked", Bit(4), Bit(4), {}, std::nullopt},
        DeliveryCase{"LowerNumberWins", 0x00, Bit(3) | Bit(4), {}, 3},
        DeliveryCase{"MaskedWinnerLetsTheNextThrough", Bit(3), Bit(3) | Bit(4), {}, 4},
        DeliveryCase{"SameLevelInService", 0x00, Bit(4), {4}, std::nullopt},
        DeliveryCase{"HigherLevelInService", 0x00, Bit(4), {2}, std::nullopt},
        DeliveryCase{"HigherRequestPreemptsService", 0x00, Bit(3), {4}, 3},
        DeliveryCase{"ServiceBlocksEveryLowerRequest", 0x00, Bit(3) | Bit(4), {3}, std::nullopt}),
    [](const ::testing::TestParamInfo<DeliveryCase>& param) { return param.param.name; });

TEST(Pic8259Test, NonSpecificEoiEndsTheHighestPriorityServiceFirst) {
  Pic8259 pic;
  pic.BeginService(4);
  pic.BeginService(3);  // IRQ3 interrupted IRQ4's handler
  pic.Write(kPicCommandPort, kNonSpecificEoi);
  EXPECT_EQ(pic.InService(), Bit(4));
  pic.Write(kPicCommandPort, kNonSpecificEoi);
  EXPECT_EQ(pic.InService(), 0);
  pic.Write(kPicCommandPort, kNonSpecificEoi);  // nothing in service: nothing to end
  EXPECT_EQ(pic.InService(), 0);
}

TEST(Pic8259Test, EoiLetsANewRequestOfTheSameLevelThrough) {
  Pic8259 pic;
  pic.Write(kPicMaskPort, 0);
  pic.SetRequestLines(Bit(4));
  pic.BeginService(4);
  pic.SetRequestLines(0);
  pic.SetRequestLines(Bit(4));  // the device asks again while its handler runs
  EXPECT_EQ(pic.DeliverableIrq(), std::nullopt);
  pic.Write(kPicCommandPort, kNonSpecificEoi);
  EXPECT_EQ(pic.DeliverableIrq(), 4);
}

// The BIOS programs the PC's controller edge-triggered (ICW1 0x11): a line that rises asks once.
TEST(Pic8259Test, ALineStillHighAfterItsEndOfInterruptAsksAgainOnlyWhenItFallsAndRises) {
  Pic8259 pic;
  pic.Write(kPicMaskPort, 0);
  pic.SetRequestLines(Bit(4));
  pic.BeginService(4);
  pic.Write(kPicCommandPort, kNonSpecificEoi);
  pic.SetRequestLines(Bit(4));
  EXPECT_EQ(pic.DeliverableIrq(), std::nullopt);

  pic.SetRequestLines(0);
  pic.SetRequestLines(Bit(4));
  EXPECT_EQ(pic.DeliverableIrq(), 4);
}

TEST(Pic8259Test, ARiseWhileMaskedIsDeliveredOnceUnmasked) {
  Pic8259 pic;
  pic.Write(kPicMaskPort, Bit(4));
  pic.SetRequestLines(Bit(4));
  EXPECT_EQ(pic.DeliverableIrq(), std::nullopt);
  pic.Write(kPicMaskPort, 0);
  EXPECT_EQ(pic.DeliverableIrq(), 4);
}

// A request must stand until it is acknowledged; one withdrawn before that asks for nothing.
// (A real controller would answer the processor with its default IRQ 7 if the processor had
// already begun the acknowledge; here the acknowledge is one step with the delivery.)
TEST(Pic8259Test, ARequestThatFallsBeforeItIsAcknowledgedIsWithdrawn) {
  Pic8259 pic;
  pic.Write(kPicMaskPort, Bit(4));
  pic.SetRequestLines(Bit(4));
  pic.SetRequestLines(0);
  pic.Write(kPicMaskPort, 0);
  EXPECT_EQ(pic.DeliverableIrq(), std::nullopt);
}

TEST(Pic8259Test, SpecificEoiEndsTheNamedLevel) {
  Pic8259 pic;
  pic.BeginService(3);
  pic.BeginService(4);
  pic.Write(kPicCommandPort, 0x64);
  EXPECT_EQ(pic.InService(), Bit(3));
}

TEST(Pic8259Test, CommandPortReadsRequestsOrInServiceAsOcw3Selects) {
  Pic8259 pic;
  pic.BeginService(4);
  pic.SetRequestLines(Bit(3) | Bit(4));
  EXPECT_EQ(pic.Read(kPicCommandPort), Bit(3) | Bit(4));
  pic.Write(kPicCommandPort, 0x0B);
  EXPECT_EQ(pic.Read(kPicCommandPort), Bit(4));
  pic.Write(kPicCommandPort, 0x0A);
  EXPECT_EQ(pic.Read(kPicCommandPort), Bit(3) | Bit(4));
}

}  // namespace
}  // namespace pc
