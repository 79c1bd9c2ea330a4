#include "platform/terminal/colours.h"

#include <gtest/gtest.h>

#include <set>

namespace terminal {
namespace {

struct LookCase {
  std::uint8_t attribute;
  ColourDepth depth;
  CellLook look;
};

void PrintTo(const LookCase& c, std::ostream* out) {
  constexpr const char* kDepths[] = {"mono", "8", "16"};
  *out << "attribute" << static_cast<int>(c.attribute) << "_colours"
       << kDepths[static_cast<int>(c.depth)];
}

class MapsAttribute : public ::testing::TestWithParam<LookCase> {};

TEST_P(MapsAttribute, ToTheTerminalsColours) {
  EXPECT_EQ(LookFor(GetParam().attribute, GetParam().depth), GetParam().look);
}

constexpr auto k16 = ColourDepth::kSixteen;
constexpr auto k8 = ColourDepth::kEight;
constexpr auto kMono = ColourDepth::kMonochrome;

// {foreground, background, bold, blink, reverse}; ANSI numbers: 1 red, 3 yellow, 4 blue, 6 cyan.
INSTANTIATE_TEST_SUITE_P(
    Table, MapsAttribute,
    ::testing::Values(LookCase{0x01, k16, {4, 0, false, false, false}},    // blue
                      LookCase{0x04, k16, {1, 0, false, false, false}},    // red
                      LookCase{0x06, k16, {3, 0, false, false, false}},    // brown: dim yellow
                      LookCase{0x03, k16, {6, 0, false, false, false}},    // cyan
                      LookCase{0x07, k16, {7, 0, false, false, false}},    // light grey
                      LookCase{0x08, k16, {8, 0, false, false, false}},    // dark grey
                      LookCase{0x0E, k16, {11, 0, false, false, false}},   // yellow: bright
                      LookCase{0x0F, k16, {15, 0, false, false, false}},   // white
                      LookCase{0x8E, k16, {11, 0, false, true, false}},    // blinking yellow
                      LookCase{0x1E, k16, {11, 4, false, false, false}},   // yellow on blue
                      LookCase{0x4F, k16, {15, 1, false, false, false}},   // white on red
                      LookCase{0x0E, k8, {3, 0, true, false, false}},      // yellow: bold
                      LookCase{0x1E, k8, {3, 4, true, false, false}},      //
                      LookCase{0x8E, k8, {3, 0, true, true, false}},       //
                      LookCase{0x17, k8, {7, 4, false, false, false}},     //
                      LookCase{0x07, kMono, {7, 0, false, false, false}},  // plain
                      LookCase{0x0F, kMono, {7, 0, true, false, false}},   // bold
                      LookCase{0x70, kMono, {7, 0, false, false, true}},   // reverse
                      LookCase{0x1E, kMono, {7, 0, true, false, true}},    //
                      LookCase{0x87, kMono, {7, 0, false, true, false}}));

TEST(Colours, DepthIsWhatTheTerminalCanHold) {
  EXPECT_EQ(DepthFor(true, 256, 65536), k16);
  EXPECT_EQ(DepthFor(true, 16, 256), k16);
  EXPECT_EQ(DepthFor(true, 16, 64), k8);  // not a pair for every combination of 16
  EXPECT_EQ(DepthFor(true, 8, 64), k8);
  EXPECT_EQ(DepthFor(true, 8, 32), kMono);
  EXPECT_EQ(DepthFor(false, 0, 0), kMono);
}

// Every combination has a pair of its own within what the depth asks of the terminal, and the
// pair's colours are the combination's.
TEST(Colours, EveryCombinationHasItsOwnPair) {
  for (const ColourDepth depth : {k16, k8}) {
    std::set<int> pairs;
    for (int attribute = 0; attribute < 0x80; ++attribute) {
      const CellLook look = LookFor(static_cast<std::uint8_t>(attribute), depth);
      const int pair = PairFor(look, depth);
      ASSERT_GE(pair, 0);
      ASSERT_LT(pair, PairCount(depth));
      pairs.insert(pair);
      const PairColours colours = ColoursOfPair(pair, depth);
      EXPECT_EQ(colours.foreground, look.foreground);
      EXPECT_EQ(colours.background, look.background);
    }
    EXPECT_EQ(static_cast<int>(pairs.size()), depth == k16 ? 128 : 64);
  }
  EXPECT_EQ(PairCount(k8), 64);  // all of a 64-pair terminal, pair 0 included
}

TEST(Colours, LightGreyOnBlackIsPairZero) {
  EXPECT_EQ(PairFor(LookFor(0x07, k16), k16), 0);
  EXPECT_EQ(PairFor(LookFor(0x07, k8), k8), 0);
}

TEST(Colours, SgrSelectsTheAttributeFromAResetState) {
  EXPECT_EQ(SgrFor(0x1E, k16), "\x1b[0;93;44m");
  EXPECT_EQ(SgrFor(0x4F, k16), "\x1b[0;97;41m");
  EXPECT_EQ(SgrFor(0x8E, k16), "\x1b[0;5;93;40m");
  EXPECT_EQ(SgrFor(0x06, k16), "\x1b[0;33;40m");
  EXPECT_EQ(SgrFor(0x1E, k8), "\x1b[0;1;33;44m");
  EXPECT_EQ(SgrFor(0x70, kMono), "\x1b[0;7m");
  EXPECT_EQ(SgrFor(0x07, kMono), "\x1b[0m");
}

}  // namespace
}  // namespace terminal
