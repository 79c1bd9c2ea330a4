// The loopback plug on a fake clock: each byte comes back after its wire time, bytes sent back
// to back queue on the wire, and nothing comes back early; a break comes back as a receiving
// UART sees it, at whatever framing, and is counted once its character time has passed.

#include "platform/line/loopback_plug.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using line::CharacterTime;
using line::Clock;
using line::LineErrorCounts;
using line::LineSettings;
using line::LoopbackPlug;
using line::Parity;
using std::chrono::nanoseconds;
using Bytes = std::vector<std::uint8_t>;

class LoopbackPlugTest : public ::testing::Test {
 protected:
  Bytes ReceiveAll() {
    std::array<std::uint8_t, 64> fifo{};
    const std::size_t count = plug_.Receive(fifo);
    return {fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(count)};
  }

  LineErrorCounts Counts() {
    const line::LineErrorReading reading = plug_.ReadLineErrors();
    EXPECT_TRUE(reading.counts.has_value()) << "the plug always counts";
    return reading.counts.value_or(LineErrorCounts{});
  }

  Clock::time_point start_ = Clock::time_point{} + std::chrono::hours(1);
  Clock::time_point now_ = start_;
  LoopbackPlug plug_{[this] { return now_; }};
};

TEST_F(LoopbackPlugTest, OneByteAt9600EightNoneOneTakesItsTenBits) {
  const LineSettings settings{.bits_per_second = 9600};
  const auto character = CharacterTime(settings);
  EXPECT_GT(character, std::chrono::microseconds(1040));  // 10 / 9600 s = 1.0417 ms
  EXPECT_LT(character, std::chrono::microseconds(1042));

  plug_.Apply({.settings = settings});
  plug_.Send(0x55);
  EXPECT_EQ(plug_.InputDueTime(), start_ + character);
  EXPECT_EQ(ReceiveAll(), Bytes{});
  now_ = start_ + character - nanoseconds(1);
  EXPECT_EQ(ReceiveAll(), Bytes{});  // not one nanosecond early
  now_ = start_ + character;
  EXPECT_EQ(ReceiveAll(), Bytes{0x55});
  EXPECT_EQ(plug_.InputDueTime(), std::nullopt);
}

TEST_F(LoopbackPlugTest, SevenEvenTwoTakesElevenBits) {
  const LineSettings settings{
      .bits_per_second = 9600, .data_bits = 7, .parity = Parity::kEven, .stop_bits = 2};
  const auto character = CharacterTime(settings);
  EXPECT_GT(character, std::chrono::microseconds(1145));  // 11 / 9600 s = 1.1458 ms
  EXPECT_LT(character, std::chrono::microseconds(1146));

  plug_.Apply({.settings = settings});
  plug_.Send(0x41);
  now_ = start_ + CharacterTime({.bits_per_second = 9600});  // when 8N1 would be back
  EXPECT_EQ(ReceiveAll(), Bytes{});
  now_ = start_ + character;
  EXPECT_EQ(ReceiveAll(), Bytes{0x41});
}

TEST_F(LoopbackPlugTest, BytesSentTogetherFollowOneAnotherOnTheWire) {
  const auto character = CharacterTime({});
  plug_.Send(1);
  plug_.Send(2);
  plug_.Send(3);
  now_ = start_ + 2 * character;
  EXPECT_EQ(ReceiveAll(), (Bytes{1, 2}));
  EXPECT_EQ(plug_.InputDueTime(), start_ + 3 * character);
  now_ = start_ + 3 * character;
  EXPECT_EQ(ReceiveAll(), Bytes{3});
}

TEST_F(LoopbackPlugTest, AByteSentOnAnIdleWireStartsAtOnce) {
  const auto character = CharacterTime({});
  plug_.Send(1);
  now_ = start_ + 5 * character;
  plug_.Send(2);
  EXPECT_EQ(ReceiveAll(), Bytes{1});
  EXPECT_EQ(plug_.InputDueTime(), start_ + 6 * character);
}

TEST_F(LoopbackPlugTest, HandsOverNoMoreThanFitsAndKeepsTheRest) {
  for (std::uint8_t byte = 1; byte <= 5; ++byte) plug_.Send(byte);
  now_ = start_ + std::chrono::seconds(1);
  std::array<std::uint8_t, 2> fifo{};
  ASSERT_EQ(plug_.Receive(fifo), 2u);
  EXPECT_EQ(fifo, (std::array<std::uint8_t, 2>{1, 2}));
  EXPECT_EQ(ReceiveAll(), (Bytes{3, 4, 5}));
}

TEST_F(LoopbackPlugTest, ANewSpeedLeavesBytesOnTheWireAsTheyWere) {
  const auto character = CharacterTime({});
  plug_.Send(1);
  plug_.Apply({.settings = {.bits_per_second = 300}});
  EXPECT_EQ(plug_.InputDueTime(), start_ + character);
  plug_.Send(2);
  EXPECT_EQ(plug_.InputDueTime(), start_ + character);
  now_ = start_ + character + CharacterTime({.bits_per_second = 300});
  EXPECT_EQ(ReceiveAll(), (Bytes{1, 2}));
}

TEST_F(LoopbackPlugTest, WhatIsSentDuringABreakIsLostButTakesItsTime) {
  const auto character = CharacterTime({});
  plug_.Apply({.break_on = true});
  plug_.Send(1);
  plug_.Apply({.break_on = false});
  plug_.Send(2);
  EXPECT_EQ(plug_.InputDueTime(), start_ + 2 * character);
  now_ = start_ + std::chrono::seconds(1);
  EXPECT_EQ(ReceiveAll(), Bytes{2});
}

TEST_F(LoopbackPlugTest, FewerDataBitsCarryOnlyTheLowBits) {
  plug_.Apply({.settings = {.bits_per_second = 9600, .data_bits = 7}});
  plug_.Send(0xC1);
  plug_.Apply({.settings = {.bits_per_second = 9600, .data_bits = 5}});
  plug_.Send(0xFF);
  now_ = start_ + std::chrono::seconds(1);
  EXPECT_EQ(ReceiveAll(), (Bytes{0x41, 0x1F}));
  EXPECT_EQ(Counts(), LineErrorCounts{}) << "what goes out at a framing comes back at it";
}

TEST_F(LoopbackPlugTest, ABreakIsCountedOnceItsCharacterTimeHasPassedWhileItStillHolds) {
  const auto character = CharacterTime({});
  plug_.Apply({.break_on = true});
  EXPECT_EQ(plug_.InputDueTime(), start_ + character);
  now_ = start_ + character - nanoseconds(1);
  EXPECT_EQ(Counts().brk, 0u);
  EXPECT_EQ(ReceiveAll(), Bytes{});
  now_ = start_ + character;
  EXPECT_EQ(Counts(), LineErrorCounts{.brk = 1});
  now_ = start_ + std::chrono::milliseconds(250);
  plug_.Apply({.break_on = false});
  EXPECT_EQ(ReceiveAll(), Bytes{0x00});
  EXPECT_EQ(Counts(), LineErrorCounts{.brk = 1}) << "one break, one count";
  plug_.Send(0x55);
  now_ += character;
  EXPECT_EQ(ReceiveAll(), Bytes{0x55}) << "the line works again after it";
}

TEST_F(LoopbackPlugTest, ABreakStartsOnceTheBytesBeforeItHaveLeftTheWire) {
  const auto character = CharacterTime({});
  plug_.Send(1);
  plug_.Send(2);
  plug_.Apply({.break_on = true});
  EXPECT_EQ(plug_.InputDueTime(), start_ + character);
  now_ = start_ + 3 * character - nanoseconds(1);
  EXPECT_EQ(ReceiveAll(), (Bytes{1, 2}));
  EXPECT_EQ(Counts().brk, 0u);
  now_ = start_ + 3 * character;
  EXPECT_EQ(ReceiveAll(), Bytes{0x00});
  EXPECT_EQ(Counts().brk, 1u);
}

TEST_F(LoopbackPlugTest, ABreakOverBeforeItsCharacterIsWhatTheReceiverSawOfIt) {
  const LineSettings settings{.bits_per_second = 9600, .parity = Parity::kOdd};
  plug_.Apply({.settings = settings});
  plug_.Apply({.settings = settings, .break_on = true});
  now_ = start_ + std::chrono::microseconds(1000);  // 9.6 bits: the parity bit read as space
  plug_.Apply({.settings = settings, .break_on = false});
  now_ = start_ + std::chrono::seconds(1);
  EXPECT_EQ(ReceiveAll(), Bytes{0x00});
  EXPECT_EQ(Counts(), LineErrorCounts{.parity = 1});
}

TEST_F(LoopbackPlugTest, ABreakTooShortForAStartBitLeavesNothing) {
  plug_.Apply({.break_on = true});
  now_ = start_ + std::chrono::microseconds(40);  // 0.38 bits at 9600
  plug_.Apply({.break_on = false});
  plug_.Send(0x55);
  now_ = start_ + std::chrono::seconds(1);
  EXPECT_EQ(ReceiveAll(), Bytes{0x55});
  EXPECT_EQ(Counts(), LineErrorCounts{});
}

struct BreakCase {
  const char* name;
  LineSettings settings;
};

class LoopbackPlugBreak : public LoopbackPlugTest,
                          public ::testing::WithParamInterface<BreakCase> {};

// A break of 250 ms, the length the line check sends, at speeds and framings far apart.
TEST_P(LoopbackPlugBreak, ComesBackAsOneNullCountedAsABreak) {
  const LineSettings& settings = GetParam().settings;
  const auto character = CharacterTime(settings);
  plug_.Apply({.settings = settings});
  plug_.Send(0x15);
  now_ = start_ + character;
  plug_.Apply({.settings = settings, .break_on = true});
  now_ += std::chrono::milliseconds(250);
  plug_.Apply({.settings = settings, .break_on = false});
  plug_.Send(0x0A);
  EXPECT_EQ(plug_.InputDueTime(), start_ + character);
  now_ += character;
  EXPECT_EQ(ReceiveAll(), (Bytes{0x15, 0x00, 0x0A}));
  EXPECT_EQ(Counts(), LineErrorCounts{.brk = 1});
}

INSTANTIATE_TEST_SUITE_P(
    Framings, LoopbackPlugBreak,
    ::testing::Values(
        BreakCase{"At9600EightNoneOne", {.bits_per_second = 9600}},
        BreakCase{
            "At115200SevenEvenTwo",
            {.bits_per_second = 115200, .data_bits = 7, .parity = Parity::kEven, .stop_bits = 2}},
        BreakCase{"At1000000FiveMarkOne",
                  {.bits_per_second = 1'000'000, .data_bits = 5, .parity = Parity::kMark}},
        BreakCase{
            "At50SixSpaceTwo",  // 10 bits: 200 ms
            {.bits_per_second = 50, .data_bits = 6, .parity = Parity::kSpace, .stop_bits = 2}}),
    [](const ::testing::TestParamInfo<BreakCase>& param) { return std::string(param.param.name); });

struct SpaceCase {
  const char* name;
  LineSettings settings;
  double bits_held;
  std::optional<line::BrokenCharacter> seen;
};

class CharacterOfSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(CharacterOfSpace, IsWhatTheReceiverSamplesInTheMiddleOfEachBit) {
  const SpaceCase& space = GetParam();
  const auto held = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(space.bits_held / space.settings.bits_per_second));
  EXPECT_EQ(line::CharacterOfSpace(held, space.settings), space.seen);
}

constexpr LineSettings k8N1{.bits_per_second = 9600};
constexpr LineSettings k7E1{.bits_per_second = 9600, .data_bits = 7, .parity = Parity::kEven};
constexpr LineSettings k7O1{.bits_per_second = 9600, .data_bits = 7, .parity = Parity::kOdd};
constexpr LineSettings k5M2{
    .bits_per_second = 9600, .data_bits = 5, .parity = Parity::kMark, .stop_bits = 2};

INSTANTIATE_TEST_SUITE_P(
    Lengths, CharacterOfSpace,
    ::testing::Values(
        SpaceCase{"NoTimeAtAll", k8N1, 0, std::nullopt},
        SpaceCase{"OverBeforeTheStartBitIsRead", k8N1, 0.4, std::nullopt},
        SpaceCase{"TheStartBitAlone", k8N1, 1, line::BrokenCharacter{.byte = 0xFF, .errors = {}}},
        SpaceCase{"TwoDataBits", k8N1, 3, line::BrokenCharacter{.byte = 0xFC, .errors = {}}},
        SpaceCase{"AllDataBitsButNotTheStopBit", k8N1, 9.2, line::BrokenCharacter{}},
        SpaceCase{"TheStopBitAsWell", k8N1, 9.6, line::BrokenCharacter{.errors = {.frame = 1}}},
        SpaceCase{"TheWholeCharacter", k8N1, 10, line::BrokenCharacter{.errors = {.brk = 1}}},
        SpaceCase{"EvenParityOfNothingIsSpace", k7E1, 8.6, line::BrokenCharacter{}},
        SpaceCase{"OddParityOfNothingIsMark", k7O1, 8.6,
                  line::BrokenCharacter{.errors = {.parity = 1}}},
        SpaceCase{"OddParityBitNotReached", k7O1, 8.2, line::BrokenCharacter{}},
        SpaceCase{"MarkParityReadAsSpace", k5M2, 6.7,
                  line::BrokenCharacter{.errors = {.parity = 1}}},
        SpaceCase{"TheFirstOfTwoStopBits", k5M2, 8,
                  line::BrokenCharacter{.errors = {.frame = 1, .parity = 1}}},
        SpaceCase{"BothStopBits", k5M2, 9, line::BrokenCharacter{.errors = {.brk = 1}}}),
    [](const ::testing::TestParamInfo<SpaceCase>& param) { return std::string(param.param.name); });

TEST_F(LoopbackPlugTest, AReceiverNobodyReadsLosesWhatComesPastItsBuffer) {
  for (std::size_t i = 0; i < LoopbackPlug::kBytesInFlight + 10; ++i) plug_.Send(0x55);
  now_ = start_ + std::chrono::hours(1);
  std::vector<std::uint8_t> everything(2 * LoopbackPlug::kBytesInFlight);
  EXPECT_EQ(plug_.Receive(everything), LoopbackPlug::kBytesInFlight);
}

struct ModemCase {
  bool dtr;
  bool rts;
  line::ModemStatus expected;
};

class LoopbackPlugModem : public ::testing::TestWithParam<ModemCase> {};

TEST_P(LoopbackPlugModem, LoopsTheOutputLinesBack) {
  LoopbackPlug plug;
  plug.Apply({.modem_control = line::ModemControl{.dtr = GetParam().dtr, .rts = GetParam().rts}});
  EXPECT_EQ(plug.ReadModemStatus(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoopbackPlugModem,
    ::testing::Values(
        ModemCase{false, false, {.cts = false, .dsr = false, .ring = false, .carrier = false}},
        ModemCase{true, false, {.cts = false, .dsr = true, .ring = false, .carrier = true}},
        ModemCase{false, true, {.cts = true, .dsr = false, .ring = false, .carrier = false}},
        ModemCase{true, true, {.cts = true, .dsr = true, .ring = false, .carrier = true}}));

}  // namespace
