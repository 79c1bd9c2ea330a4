// Number reading: the pure parser from tables, then ReadNumber driven by scripted keys, with its
// line editing and echo on the cells.

#include "screen/read_number.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "screen/console.h"
#include "tests/screen/fake_console.h"

namespace screen_test {
namespace {

using namespace std::string_view_literals;
using screen::IsBlankLine;
using screen::MoveCursor;
using screen::ParseNumber;
using screen::ReadNumber;
using screen::SetWindow;
using testing::Each;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct LineCase {
  std::string_view line;
  std::optional<std::int32_t> number;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class ParseNumberTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseNumberTest, ReadsTheFirstEntry) {
  EXPECT_EQ(ParseNumber(GetParam().line), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    WholeNumbers, ParseNumberTest,
    testing::Values(LineCase{"0", 0}, LineCase{"42", 42}, LineCase{"+42", 42}, LineCase{"-42", -42},
                    LineCase{"-0", 0}, LineCase{"007", 7}, LineCase{"2147483647", kMax},
                    LineCase{"-2147483648", kMin}, LineCase{"   17", 17}, LineCase{"2 7", 2},
                    LineCase{" 2 3", 2}, LineCase{"5 junk", 5},
                    LineCase{"\x01\x1F"
                             "9",
                             9},  // control bytes separate like blanks
                    LineCase{"$10", 16}, LineCase{"$ff", 255}, LineCase{"$aBc", 0xABC},
                    LineCase{"$7FFFFFFF", kMax}, LineCase{"$80000000", kMin},
                    LineCase{"$FFFFFFFF", -1}, LineCase{"$000000010", 16}, LineCase{"-$10", -16},
                    LineCase{"+$10", 16}, LineCase{"-$FFFFFFFF", 1}, LineCase{"-$80000000", kMin}));

INSTANTIATE_TEST_SUITE_P(
    NoWholeNumber, ParseNumberTest,
    testing::Values(LineCase{"", std::nullopt}, LineCase{"   ", std::nullopt},
                    LineCase{"abc", std::nullopt}, LineCase{"12ab", std::nullopt},
                    LineCase{"12ab 5", std::nullopt}, LineCase{"1.5", std::nullopt},
                    LineCase{"1-", std::nullopt}, LineCase{"--1", std::nullopt},
                    LineCase{"+-1", std::nullopt}, LineCase{"-", std::nullopt},
                    LineCase{"+", std::nullopt}, LineCase{"$", std::nullopt},
                    LineCase{"-$", std::nullopt}, LineCase{"$-10", std::nullopt},
                    LineCase{"$12G", std::nullopt}, LineCase{"$123456789", std::nullopt},
                    LineCase{"$100000000", std::nullopt}, LineCase{"2147483648", std::nullopt},
                    LineCase{"-2147483649", std::nullopt}, LineCase{"99999999999", std::nullopt},
                    LineCase{"4294967296", std::nullopt}, LineCase{"0x10", std::nullopt},
                    LineCase{"\xA5"
                             "5",
                             std::nullopt},  // letters of the code page are no blanks
                    LineCase{"5\xFF", std::nullopt}));

// An entry is at most 32 characters; the rest of its run goes with the rest of the line.
INSTANTIATE_TEST_SUITE_P(EntryLength, ParseNumberTest,
                         testing::Values(LineCase{"00000000000000000000000000000012", 12},
                                         LineCase{"000000000000000000000000000000012", 1},
                                         LineCase{"00000000000000000000000000000000x", 0},
                                         LineCase{"  -00000000000000000000000000000009", 0}));

TEST(IsBlankLineTest, OnlyBlanksAndControlBytesAreBlank) {
  EXPECT_TRUE(IsBlankLine(""));
  EXPECT_TRUE(IsBlankLine("    "));
  EXPECT_TRUE(IsBlankLine("\t\x01 "));
  EXPECT_FALSE(IsBlankLine("  x "));
  EXPECT_FALSE(IsBlankLine("\xFF"));
}

struct TypedCase {
  std::string_view keys;
  std::optional<std::int32_t> number;
};

void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << '"';
  for (const char byte : c.keys) *out << static_cast<int>(static_cast<unsigned char>(byte)) << ' ';
  *out << '"';
}

class ReadNumberTest : public ConsoleTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(ReadNumberTest, GivesTheNumberOfTheTypedLine) {
  console.Type(GetParam().keys);
  EXPECT_EQ(ReadNumber(), GetParam().number);
  EXPECT_TRUE(console.keys.empty()) << "the read ends with the Enter of its line";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ReadNumberTest,
    testing::Values(TypedCase{"2\r", 2}, TypedCase{"-255\r", -255}, TypedCase{"$1F\r", 31},
                    TypedCase{"-$10\r", -16}, TypedCase{"2 7\r", 2}, TypedCase{" 2 3\r", 2},
                    TypedCase{"12ab\r", std::nullopt}, TypedCase{"99999999999\r", std::nullopt},
                    TypedCase{"$\r", std::nullopt}, TypedCase{"-\r", std::nullopt},
                    TypedCase{"$123456789\r", std::nullopt}, TypedCase{"q\r", std::nullopt}));

// Empty and blank lines end nothing: the read goes on with the next line.
INSTANTIATE_TEST_SUITE_P(BlankLines, ReadNumberTest,
                         testing::Values(TypedCase{"\r\r\r7\r", 7}, TypedCase{"   \r 2\r", 2},
                                         TypedCase{" \r2\r \r3\r"sv.substr(0, 4),
                                                   2},  // blank, 2: the 3 is not read
                                         TypedCase{"\r abc\r", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Editing, ReadNumberTest,
    testing::Values(TypedCase{"13\b2\r", 12},
                    TypedCase{"13\x13"
                              "2\r",
                              12},            // Ctrl-S
                    TypedCase{"\b\b5\r", 5},  // nothing to remove
                    TypedCase{"abc\x1b"
                              "8\r",
                              8},
                    TypedCase{"abc\x01"
                              "9\r",
                              9},                 // Esc, Ctrl-A
                    TypedCase{"12\x1b\r4\r", 4},  // a line emptied by Esc is an empty line
                    TypedCase{"1\x03"
                              "2\r",
                              12},
                    TypedCase{"1\t2\a\r", 12},                // other keys ignored
                    TypedCase{"\xFF\x80\r", std::nullopt}));  // 128-255 are typed

// An extended key is two bytes, and neither edits the line: F1 is 0, 59 (";"), Home 0, 71
// ("G"), Del 0, 83 ("S"), Alt-X 0, 45 ("-").
INSTANTIATE_TEST_SUITE_P(ExtendedKeysIgnored, ReadNumberTest,
                         testing::Values(TypedCase{"\0;5\r"sv, 5}, TypedCase{"1\0G2\r"sv, 12},
                                         TypedCase{"12\0S\r"sv, 12}, TypedCase{"\0-7\r"sv, 7},
                                         TypedCase{"3\0\r\r"sv,
                                                   3},  // a scan code of 13 ends no line
                                         TypedCase{"4\0\b\r"sv, 4},
                                         TypedCase{"\0\0"
                                                   "6\r"sv,
                                                   6}));

TEST_F(ReadNumberTest, KeepsAtMost126Characters) {
  console.Type(std::string(125, ' ') + "789\r");
  EXPECT_EQ(ReadNumber(), 7);
  EXPECT_EQ(Text(2, 46, 47), "7 ");  // 125 blanks from (1,1): the 126th character at (46,2)
}

TEST_F(ReadNumberTest, ReadsOnAfterEmptyLinesAndHasNoKeyThatLeaves) {
  console.Type("\r \r12\x1b\r\x03\r");
  EXPECT_THROW(ReadNumber(), NoKeyScripted);
}

struct RestoreCase {
  std::string_view previous;  // the line typed before, whole
  std::string_view keys;
  std::optional<std::int32_t> number;
};

class RestorePreviousTest : public ConsoleTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(RestorePreviousTest, CtrlDAndCtrlFBringBackThePreviousLine) {
  console.Type(GetParam().previous);
  console.Type("\r");
  ReadNumber();
  console.Type(GetParam().keys);
  EXPECT_EQ(ReadNumber(), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePreviousTest,
    testing::Values(RestoreCase{"12345", "\x04\x04\r", 12},         // Ctrl-D: one each
                    RestoreCase{"12345", "\x06\r", 12345},          // Ctrl-F: all
                    RestoreCase{"12345", "9\x06\r", 92345},         // typed ones cover it
                    RestoreCase{"12345", "\x04\b\x04\x04\r", 12},   // after a removal
                    RestoreCase{"12345", "\x06\x04\x04\r", 12345},  // nothing beyond its end
                    RestoreCase{"12345", "123456\x06\r", 123456},
                    RestoreCase{"12345", "\x1b\x04\r", 1},
                    RestoreCase{"12345",
                                "\r\x06"
                                "3\r",
                                3},  // the empty line became the previous
                    RestoreCase{" 7", "\x06\r", 7}));

TEST_F(ConsoleTest, TypedCharactersEchoAtTheCursorAndEnterGoesToTheNextRow) {
  screen::SetBackground(1);
  screen::SetForeground(4);
  MoveCursor(5, 3);
  console.Type("12\r");
  EXPECT_EQ(ReadNumber(), 12);
  EXPECT_EQ(Text(3, 4, 7), " 12 ");
  EXPECT_THAT(Attributes(3, 5, 6), Each(0x14));
  ExpectCursorAt(1, 4);
}

TEST_F(ConsoleTest, RemovingACharacterBlanksItsEcho) {
  MoveCursor(5, 3);
  console.Type(
      "123\b4\bxy\x1b"
      "5\r");
  EXPECT_EQ(ReadNumber(), 5);
  EXPECT_EQ(Text(3, 5, 10), "5     ");
}

TEST_F(ConsoleTest, RemovingGoesBackOverAWrappedEcho) {
  MoveCursor(79, 1);
  console.Type("abc\b\bX\r");
  EXPECT_EQ(ReadNumber(), std::nullopt);
  EXPECT_EQ(Text(1, 79, 80), "aX");
  EXPECT_EQ(At(1, 2).character, ' ');
}

TEST_F(ConsoleTest, ExtendedKeysEchoNothing) {
  console.Type("\0;\0H7\r"sv);
  EXPECT_EQ(ReadNumber(), 7);
  EXPECT_EQ(Text(1, 1, 3), "7  ");
}

TEST_F(ConsoleTest, EnterOnTheWindowsBottomRowScrollsTheWindow) {
  SetWindow(1, 1, 80, 3);
  MoveCursor(1, 3);
  console.Type("\r\r9\r");
  EXPECT_EQ(ReadNumber(), 9);
  EXPECT_EQ(At(1, 2).character, '9');  // two rows up by the last Enter and its scroll
  ExpectCursorAt(1, 3);
}

}  // namespace
}  // namespace screen_test
