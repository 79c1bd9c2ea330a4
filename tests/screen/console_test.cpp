// The console operations on the raw cells: window, cursor, colours, blanking, writing, scrolling.

#include "screen/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/screen/fake_console.h"

namespace screen_test {
namespace {

using screen::ClearToLineEnd;
using screen::ClearWindow;
using screen::MoveCursor;
using screen::SetBackground;
using screen::SetForeground;
using screen::SetWindow;
using screen::WriteLine;
using screen::WriteText;
using testing::Each;

// Writes at the start position and at the far corner of the start window, in the start colours.
bool StartStateIsTheWholeScreenLightGreyOnBlack() {
  FakeConsole console;
  platform::UseConsoleBackend(console);
  WriteText("A");
  MoveCursor(80, 24);  // inside a whole-screen window, so taken
  WriteText("Y");
  MoveCursor(79, 25);
  WriteText("Z");
  return console.cells.At(1, 1) == pc::Cell{'A', 0x07} &&
         console.cells.At(80, 24) == pc::Cell{'Y', 0x07} &&
         console.cells.At(79, 25) == pc::Cell{'Z', 0x07};
}

TEST(ConsoleStartTest, WholeScreenLightGreyOnBlackCursorTopLeft) {
  // A fresh process, so that no earlier test has moved the console's state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(StartStateIsTheWholeScreenLightGreyOnBlack() ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleTest, SetWindowSelectsItAndPutsTheCursorAtItsTopLeft) {
  SetWindow(10, 5, 20, 8);
  WriteText("x");
  EXPECT_EQ(At(10, 5).character, 'x');
  MoveCursor(11, 3);  // the window's last column
  WriteText("y");
  EXPECT_EQ(At(20, 7).character, 'y');
  MoveCursor(10, 4);  // its last row
  WriteText("z");
  EXPECT_EQ(At(19, 8).character, 'z');
}

TEST_F(ConsoleTest, SetWindowTakesASingleCell) {
  Fill('.');
  SetWindow(5, 5, 5, 5);
  SetBackground(1);
  WriteText("a");  // fills the window's last column: the one-cell window scrolls blank
  EXPECT_EQ(Text(4, 4, 6), "...");
  EXPECT_EQ(Text(5, 4, 6), ". .");
  EXPECT_EQ(Text(6, 4, 6), "...");
  EXPECT_EQ(At(5, 5).attribute, 0x17);
}

struct WindowCorners {
  int left, top, right, bottom;
};

class SetWindowIgnoredTest : public ConsoleTest,
                             public testing::WithParamInterface<WindowCorners> {};

TEST_P(SetWindowIgnoredTest, KeepsWindowAndCursor) {
  SetWindow(10, 5, 20, 8);
  MoveCursor(3, 2);
  const WindowCorners corners = GetParam();
  SetWindow(corners.left, corners.top, corners.right, corners.bottom);
  ExpectCursorAt(12, 6);
  MoveCursor(12, 1);  // outside the old window too: still ignored
  MoveCursor(11, 3);
  ExpectCursorAt(20, 7);
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, SetWindowIgnoredTest,
                         testing::Values(WindowCorners{0, 1, 80, 25}, WindowCorners{1, 0, 80, 25},
                                         WindowCorners{1, 1, 81, 25}, WindowCorners{1, 1, 80, 26},
                                         WindowCorners{21, 5, 20, 8}, WindowCorners{10, 9, 20, 8},
                                         WindowCorners{-5, 1, 10, 25}, WindowCorners{1, 1, 0, 0}));

struct CursorMove {
  int column, row;
};

class MoveCursorIgnoredTest : public ConsoleTest, public testing::WithParamInterface<CursorMove> {};

TEST_P(MoveCursorIgnoredTest, OutsideTheWindowKeepsTheCursor) {
  SetWindow(10, 5, 20, 8);  // 11 columns, 4 rows
  MoveCursor(2, 3);
  MoveCursor(GetParam().column, GetParam().row);
  ExpectCursorAt(11, 7);
}

INSTANTIATE_TEST_SUITE_P(OutsideWindow, MoveCursorIgnoredTest,
                         testing::Values(CursorMove{0, 1}, CursorMove{1, 0}, CursorMove{12, 1},
                                         CursorMove{1, 5}, CursorMove{-1, 2}, CursorMove{20, 8}));

TEST_F(ConsoleTest, MoveCursorCountsFromTheWindowsCorner) {
  SetWindow(10, 5, 20, 8);
  MoveCursor(2, 3);
  ExpectCursorAt(11, 7);
}

enum class Colour { kForeground, kBackground };

struct ColourCase {
  std::vector<std::pair<Colour, int>> steps;  // applied from light grey on black, 0x07
  std::uint8_t attribute;
};

class ColourBitsTest : public ConsoleTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(ColourBitsTest, GiveTheAttribute) {
  for (const auto& [which, colour] : GetParam().steps) {
    if (which == Colour::kForeground) {
      SetForeground(static_cast<std::uint8_t>(colour));
    } else {
      SetBackground(static_cast<std::uint8_t>(colour));
    }
  }
  WriteText("c");
  EXPECT_EQ(At(1, 1).attribute, GetParam().attribute);
}

constexpr Colour kFg = Colour::kForeground;
constexpr Colour kBg = Colour::kBackground;

INSTANTIATE_TEST_SUITE_P(
    Rules, ColourBitsTest,
    testing::Values(ColourCase{{{kBg, 1}, {kFg, 14}}, 0x1E},   // yellow on blue
                    ColourCase{{{kBg, 4}, {kFg, 15}}, 0x4F},   // white on red
                    ColourCase{{{kBg, 1}, {kFg, 142}}, 0x9E},  // blinking yellow on blue
                    ColourCase{{{kFg, 142}, {kBg, 1}}, 0x9E},  // the background keeps the blink
                    ColourCase{{{kFg, 142}, {kFg, 4}}, 0x04},  // a plain colour clears it
                    ColourCase{{{kFg, 16}}, 0x80},             // above 15: low bits and blink
                    ColourCase{{{kFg, 255}}, 0x8F},
                    ColourCase{{{kBg, 9}}, 0x17},   // background modulo 8
                    ColourCase{{{kBg, 15}}, 0x77},  // never reaches the blink bit
                    ColourCase{{{kBg, 7}, {kFg, 0}}, 0x70},
                    ColourCase{{{kBg, 2}, {kBg, 0}}, 0x07}));

TEST_F(ConsoleTest, ClearToLineEndBlanksToTheWindowsEdgeAndKeepsTheCursor) {
  Fill('x');
  SetWindow(10, 5, 20, 8);
  SetBackground(1);
  MoveCursor(4, 2);
  ClearToLineEnd();
  EXPECT_EQ(Text(6, 9, 21), "xxxx" + std::string(8, ' ') + "x");
  EXPECT_THAT(Attributes(6, 13, 20), Each(0x17));
  EXPECT_EQ(Text(5, 10, 20), std::string(11, 'x'));
  ExpectCursorAt(13, 6);
}

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindowAndHomesTheCursor) {
  Fill('x');
  SetWindow(10, 5, 20, 8);
  SetBackground(4);
  MoveCursor(5, 3);
  ClearWindow();
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(Text(row, 9, 21), "x" + std::string(11, ' ') + "x") << "row " << row;
    EXPECT_THAT(Attributes(row, 10, 20), Each(0x47));
  }
  EXPECT_EQ(Text(4, 10, 20), std::string(11, 'x'));
  EXPECT_EQ(Text(9, 10, 20), std::string(11, 'x'));
  ExpectCursorAt(10, 5);
}

TEST_F(ConsoleTest, WriteTextWrapsAfterTheWindowsLastColumn) {
  SetWindow(10, 5, 14, 6);
  WriteText("abcdefg");
  EXPECT_EQ(Text(5, 10, 14), "abcde");
  EXPECT_EQ(Text(6, 10, 14), "fg   ");
  ExpectCursorAt(12, 6);
}

TEST_F(ConsoleTest, WriteTextScrollsTheWindowOnlyAndBlanksItsBottomRowInTheCurrentColours) {
  Fill('.');
  SetWindow(10, 5, 14, 6);
  SetBackground(1);
  SetForeground(15);
  WriteText("abcdefghij");  // 'j' lands in the bottom-right corner: the window scrolls at once
  EXPECT_EQ(Text(5, 10, 14), "fghij");
  EXPECT_EQ(Text(6, 10, 14), "     ");
  EXPECT_THAT(Attributes(6, 10, 14), Each(0x1F));
  WriteText("kl");
  EXPECT_EQ(Text(6, 10, 14), "kl   ");
  // Beside, above and below the window nothing moved.
  EXPECT_EQ(Text(5, 1, 9), std::string(9, '.'));
  EXPECT_EQ(Text(5, 15, 80), std::string(66, '.'));
  EXPECT_EQ(Text(4, 1, 80), std::string(80, '.'));
  EXPECT_EQ(Text(7, 1, 80), std::string(80, '.'));
}

TEST_F(ConsoleTest, TextAsWideAsAOneRowWindowLeavesItBlankCursorAtItsFirstColumn) {
  SetWindow(1, 25, 39, 25);
  WriteText(std::string(39, 'w'));
  EXPECT_EQ(Text(25, 1, 39), std::string(39, ' '));
  ExpectCursorAt(1, 25);
}

TEST_F(ConsoleTest, WriteLineEndsWithCarriageReturnAndLineFeed) {
  SetWindow(10, 5, 20, 6);
  MoveCursor(3, 1);
  WriteLine("ab");
  ExpectCursorAt(10, 6);
  WriteLine("");  // on the bottom row: the window scrolls
  EXPECT_EQ(Text(5, 10, 20), "\x7F" + std::string(10, ' '));
  ExpectCursorAt(10, 6);
}

TEST_F(ConsoleTest, WriteTextShowsControlBytesAsGlyphs) {
  WriteText("a\r\n\b\a\tz");
  EXPECT_EQ(Text(1, 1, 7), "a\r\n\b\a\tz");
  ExpectCursorAt(8, 1);
}

TEST_F(ConsoleTest, WriteTextTakesAtMost255Characters) {
  WriteText(std::string(300, 'a'));
  EXPECT_EQ(Text(3, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(Text(4, 1, 16), std::string(15, 'a') + " ");  // 3 * 80 + 15 = 255
  ExpectCursorAt(16, 4);
}

TEST_F(ConsoleTest, KeysComeOneByteAtATimeAndKeyWaitingConsumesNothing) {
  using namespace std::string_view_literals;
  EXPECT_FALSE(screen::KeyWaiting());
  console.Type("\0;\x03q"sv);  // F1, Ctrl-C, q
  EXPECT_TRUE(screen::KeyWaiting());
  EXPECT_TRUE(screen::KeyWaiting());
  EXPECT_EQ(screen::GetKey(), 0);
  EXPECT_EQ(screen::GetKey(), 59);
  EXPECT_EQ(screen::GetKey(), 3);
  EXPECT_EQ(screen::GetKey(), 'q');
  EXPECT_FALSE(screen::KeyWaiting());
  EXPECT_THROW(screen::GetKey(), NoKeyScripted);
}

TEST_F(ConsoleTest, DelayMsWaitsOnTheConsolesClock) {
  screen::DelayMs(800);
  screen::DelayMs(65535);
  ASSERT_EQ(console.delays.size(), 2u);
  EXPECT_EQ(console.delays[0].milliseconds, 800);
  EXPECT_EQ(console.delays[1].milliseconds, 65535);
}

}  // namespace
}  // namespace screen_test
