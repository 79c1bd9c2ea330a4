// The one UTF-8 decoder, fed a byte at a time as a terminal sends keys and read a character at a
// time from what a device or a server named; and the one ASCII-only rendering beside it.

#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/plain_ascii.h"

namespace text {
namespace {

using Kind = Utf8Decoder::Step::Kind;

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<Kind> steps;  // one for each byte fed
  char32_t code_point;      // of the last step, when a character
  std::size_t length;       // what Utf8CharacterLength gives the bytes
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, TellsEachByteWhatItIsAndAgreesWithTheLengthOfACharacter) {
  Utf8Decoder decoder;
  Utf8Decoder::Step step;
  std::vector<Kind> steps;
  for (const char byte : GetParam().bytes) {
    step = decoder.Feed(static_cast<std::uint8_t>(byte));
    steps.push_back(step.kind);
  }
  EXPECT_EQ(steps, GetParam().steps);
  if (step.kind == Kind::kCharacter) {
    EXPECT_EQ(step.code_point, GetParam().code_point);
  }
  EXPECT_EQ(Utf8CharacterLength(GetParam().bytes), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Decoding,
    testing::Values(
        DecodeCase{"Ascii", "A", {Kind::kCharacter}, U'A', 1},
        DecodeCase{"TwoBytes", "ł", {Kind::kMore, Kind::kCharacter}, U'ł', 2},
        DecodeCase{"ThreeBytes", "═", {Kind::kMore, Kind::kMore, Kind::kCharacter}, U'═', 3},
        DecodeCase{"FourBytes",
                   "\xF0\x9F\x98\x80",
                   {Kind::kMore, Kind::kMore, Kind::kMore, Kind::kCharacter},
                   U'\U0001F600',
                   4},
        DecodeCase{"StrayContinuation", "\x80", {Kind::kInvalid}, 0, 0},
        DecodeCase{"OverlongTwoBytes", "\xC0\xAF", {Kind::kInvalid, Kind::kInvalid}, 0, 0},
        DecodeCase{
            "OverlongThreeBytes", "\xE0\x80\xAF", {Kind::kMore, Kind::kMore, Kind::kInvalid}, 0, 0},
        DecodeCase{"Surrogate", "\xED\xA0\x80", {Kind::kMore, Kind::kMore, Kind::kInvalid}, 0, 0},
        DecodeCase{"PastTheLastCodePoint",
                   "\xF4\x90\x80\x80",
                   {Kind::kMore, Kind::kMore, Kind::kMore, Kind::kInvalid},
                   0,
                   0},
        DecodeCase{"CutShortByAnAsciiByte",
                   "\xC5"
                   "A",
                   {Kind::kMore, Kind::kCutShort},
                   0,
                   0},
        DecodeCase{"CutOffAtTheEnd", "\xE2\x95", {Kind::kMore, Kind::kMore}, 0, 0}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

TEST(Utf8, CharactersAreCountedAndCutWholeAByteOfNoCharacterCountingAsOne) {
  const std::string text = "a\xFFł═b";  // 1 + 1 + 2 + 3 + 1 bytes
  EXPECT_EQ(CharacterCount(text), 5u);
  EXPECT_EQ(BytesOfCharacters(text, 3), 4u);
  EXPECT_EQ(BytesOfCharacters(text, 4), 7u);
  EXPECT_EQ(BytesOfCharacters(text, 9), text.size());
  EXPECT_EQ(CharacterCount(""), 0u);
}

TEST(Utf8, WhatIsWrittenIsReadBack) {
  for (const char32_t code_point : {U'A', U'ł', U'═', U'\U0001F600'}) {
    std::string written;
    AppendUtf8(code_point, written);
    Utf8Decoder decoder;
    Utf8Decoder::Step step;
    for (const char byte : written) step = decoder.Feed(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(step.kind, Kind::kCharacter);
    EXPECT_EQ(step.code_point, code_point);
    EXPECT_EQ(Utf8CharacterLength(written), written.size());
  }
}

TEST(PlainAscii, ShowsEveryByteThatIsNotPrintableAsciiAsAQuestionMark) {
  EXPECT_EQ(PlainAscii("lab-pc:7704"), "lab-pc:7704");
  EXPECT_EQ(PlainAscii("a\x1b[2Jb\x7f"
                       "ł"),
            "a?[2Jb???");
}

}  // namespace
}  // namespace text
