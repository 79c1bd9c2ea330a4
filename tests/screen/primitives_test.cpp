// The drawing primitives: status fields, writing at a position, frames, hexadecimal bytes, and
// what each leaves selected.

#include "screen/primitives.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"
#include "screen/cp852.h"
#include "tests/screen/fake_console.h"

namespace screen_test {
namespace {

using screen::DrawFrame;
using screen::HexByte;
using screen::StatusLeft;
using screen::StatusRight;
using screen::WriteAt;
using screen::operator""_cp852;
using testing::Each;

struct HexCase {
  std::uint8_t value;
  std::string_view digits;
};

class HexByteTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexByteTest, GivesTwoUpperCaseDigits) {
  EXPECT_EQ(std::string_view(HexByte(GetParam().value)), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Values, HexByteTest,
                         testing::Values(HexCase{0, "00"}, HexCase{10, "0A"}, HexCase{85, "55"},
                                         HexCase{171, "AB"}, HexCase{255, "FF"}, HexCase{16, "10"},
                                         HexCase{0xF0, "F0"}, HexCase{0x0F, "0F"}));

TEST(HexDigitsTest, AreTheSixteenDigitsInOrder) {
  EXPECT_EQ(screen::HexDigits, "0123456789ABCDEF");
}

TEST_F(ConsoleTest, HexByteIsWrittenLikeAnyText) {
  screen::WriteText(HexByte(0x3C));
  EXPECT_EQ(Text(1, 1, 3), "3C ");
}

TEST_F(ConsoleTest, StatusLeftOfNothingBlanksTheLeftFieldOnBlue) {
  Fill('x');
  StatusLeft("");
  EXPECT_EQ(Text(25, 1, 40), std::string(39, ' ') + "x");
  EXPECT_THAT(Attributes(25, 1, 39), Each(0x1E));
  EXPECT_EQ(Text(24, 1, 80), std::string(80, 'x'));
  ExpectCursorAt(1, 25);
}

TEST_F(ConsoleTest, StatusRightOfNothingBlanksTheRightFieldOnRed) {
  Fill('x');
  StatusRight("");
  EXPECT_EQ(Text(25, 39, 80), "x" + std::string(41, ' '));
  EXPECT_THAT(Attributes(25, 40, 80), Each(0x4F));
  ExpectCursorAt(40, 25);
}

TEST_F(ConsoleTest, StatusTextsStartAtTheFieldsFirstColumnInTheFieldsColours) {
  Fill('x');
  screen::SetForeground(142);  // a blinking colour before does not carry over
  StatusLeft("lewy");
  StatusRight("prawy");
  EXPECT_EQ(Text(25, 1, 80), "lewy" + std::string(35, ' ') + "prawy" + std::string(36, ' '));
  EXPECT_THAT(Attributes(25, 1, 39), Each(0x1E));
  EXPECT_THAT(Attributes(25, 40, 80), Each(0x4F));
  ExpectCursorAt(45, 25);
}

TEST_F(ConsoleTest, StatusLeftLeavesItsFieldSelectedInItsColours) {
  Fill('x');
  StatusLeft("abc");
  ExpectCursorAt(4, 25);
  screen::SetForeground(15);
  screen::ClearWindow();  // what the main loop does when it reads a key
  EXPECT_EQ(Text(25, 1, 40), std::string(39, ' ') + "x");
  EXPECT_THAT(Attributes(25, 1, 39), Each(0x1F));
}

TEST_F(ConsoleTest, StatusRightLeavesItsFieldSelectedInItsColours) {
  Fill('x');
  StatusRight("abc");
  ExpectCursorAt(43, 25);
  screen::SetForeground(15);
  screen::ClearWindow();
  EXPECT_EQ(Text(25, 39, 80), "x" + std::string(41, ' '));
  EXPECT_THAT(Attributes(25, 40, 80), Each(0x4F));
}

enum class Field { kLeft, kRight };

struct LongStatusCase {
  Field field;
  int length;
  std::string shown;  // the field's cells afterwards
};

std::string Letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

class LongStatusTest : public ConsoleTest, public testing::WithParamInterface<LongStatusCase> {};

// The text is "abc..." repeated; a field reaching its last column scrolls (so blanks) itself.
TEST_P(LongStatusTest, FillsOrScrollsTheField) {
  const auto& [field, length, shown] = GetParam();
  const std::string text = Letters(length);
  if (field == Field::kLeft) {
    StatusLeft(text);
    EXPECT_EQ(Text(25, 1, 39), shown);
  } else {
    StatusRight(text);
    EXPECT_EQ(Text(25, 40, 80), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LongStatusTest,
    testing::Values(LongStatusCase{Field::kLeft, 38, Letters(38) + " "},
                    LongStatusCase{Field::kLeft, 39, std::string(39, ' ')},
                    LongStatusCase{Field::kLeft, 40, "n" + std::string(38, ' ')},  // the 40th
                    LongStatusCase{Field::kRight, 40, Letters(40) + " "},
                    LongStatusCase{Field::kRight, 41, std::string(41, ' ')},
                    LongStatusCase{Field::kRight, 43, "pq" + std::string(39, ' ')}));

TEST_F(ConsoleTest, WriteAtCountsFromTheWindowAndLeavesTheCursorAfterTheText) {
  screen::SetWindow(10, 5, 30, 10);
  screen::SetBackground(2);
  WriteAt(3, 2, "tekst");
  EXPECT_EQ(Text(6, 12, 16), "tekst");
  EXPECT_THAT(Attributes(6, 12, 16), Each(0x27));
  ExpectCursorAt(17, 6);
}

TEST_F(ConsoleTest, WriteAtOutsideTheWindowWritesWhereTheCursorStands) {
  screen::SetWindow(10, 5, 30, 10);
  screen::MoveCursor(2, 2);
  WriteAt(22, 1, "ab");
  EXPECT_EQ(Text(6, 11, 12), "ab");
}

// The cells of columns 1..8, rows 1..6 after a frame on a screen of "." (one string per row).
struct FrameCase {
  int left, top, right, bottom;
  std::vector<std::string_view> picture;  // UTF-8, converted to code page 852 for comparing
};

class DrawFrameTest : public ConsoleTest, public testing::WithParamInterface<FrameCase> {};

std::string ToCp852(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code_point = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (std::size_t k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    std::size_t byte = 0x20;
    while (byte < 256 && pc::kCp852Font[byte] != code_point) ++byte;
    bytes += static_cast<char>(byte);
    i += length;
  }
  return bytes;
}

TEST_P(DrawFrameTest, DrawsThePiecesInOrderAndLeavesTheInterior) {
  Fill('.');
  const FrameCase& frame = GetParam();
  DrawFrame(frame.left, frame.top, frame.right, frame.bottom);
  for (int row = 1; row <= 6; ++row) {
    EXPECT_EQ(Text(row, 1, 8), ToCp852(frame.picture[row - 1])) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DrawFrameTest,
    testing::Values(
        FrameCase{
            2, 2, 6, 5, {"........", ".╔═══╗..", ".║...║..", ".║...║..", ".╚═══╝..", "........"}},
        // right = left + 1: no horizontal edge
        FrameCase{
            2, 2, 3, 5, {"........", ".╔╗.....", ".║║.....", ".║║.....", ".╚╝.....", "........"}},
        // bottom = top + 1: no vertical edge
        FrameCase{
            2, 2, 6, 3, {"........", ".╔═══╗..", ".╚═══╝..", "........", "........", "........"}},
        // left = right: the right corners come last
        FrameCase{
            3, 2, 3, 5, {"........", "..╗.....", "..║.....", "..║.....", "..╝.....", "........"}},
        // top = bottom: the bottom corners overwrite the top ones
        FrameCase{
            2, 3, 6, 3, {"........", "........", ".╚═══╝..", "........", "........", "........"}},
        FrameCase{
            4, 4, 4, 4, {"........", "........", "........", "...╝....", "........", "........"}},
        // left and right the wrong way round: no horizontal edge
        FrameCase{
            6, 2, 2, 5, {"........", ".╗...╔..", ".║...║..", ".║...║..", ".╝...╚..", "........"}}));

TEST_F(ConsoleTest, DrawFrameUsesTheCurrentColoursAndTheWindowsPositions) {
  screen::SetWindow(10, 5, 30, 10);
  screen::SetBackground(1);
  screen::SetForeground(14);
  DrawFrame(1, 1, 3, 3);
  EXPECT_EQ(Text(5, 10, 12), std::string("╔═╗"_cp852));
  EXPECT_EQ(Text(6, 10, 12), std::string("║ ║"_cp852));
  EXPECT_EQ(Text(7, 10, 12), std::string("╚═╝"_cp852));
  EXPECT_THAT(Attributes(5, 10, 12), Each(0x1E));
  EXPECT_EQ(At(11, 6).attribute, 0x07);  // the interior is not touched
  ExpectCursorAt(13, 6);                 // just after the lowest right edge
}

TEST(FramePiecesTest, AreTheDoubleLineBytesOfTheCodePage) {
  EXPECT_EQ(std::string("╔╚╗╝═║"_cp852), "\xC9\xC8\xBB\xBC\xCD\xBA");
}

}  // namespace
}  // namespace screen_test
