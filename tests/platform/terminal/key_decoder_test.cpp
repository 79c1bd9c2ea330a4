#include "platform/terminal/key_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace terminal {
namespace {

using Keys = std::vector<std::uint8_t>;

// Feeds every byte, then lets the escape delay pass when `expire` says so.
Keys Decode(KeyDecoder& decoder, const std::string& bytes, bool expire = false) {
  Keys keys;
  for (const char byte : bytes) decoder.Feed(static_cast<std::uint8_t>(byte), keys);
  if (expire) decoder.Expire(keys);
  return keys;
}

// ESC and then bytes that would otherwise read as more hex digits of the escape.
std::string Esc(const char* rest) { return std::string("\x1b") + rest; }

struct Case {
  std::string bytes;
  Keys keys;
};

// Test names: ESC spelled out, other bytes outside printable ASCII in hex.
std::string Printable(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == 0x1B) {
      text += "ESC";
    } else if (value <= 0x20 || value >= 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      text += {'x', kHex[value >> 4], kHex[value & 0xF]};
    } else {
      text += byte;
    }
  }
  return text;
}

void PrintTo(const Case& c, std::ostream* out) { *out << Printable(c.bytes); }

class Decodes : public ::testing::TestWithParam<Case> {};

TEST_P(Decodes, ToDosKeysWithNothingLeftPending) {
  KeyDecoder decoder;
  EXPECT_EQ(Decode(decoder, GetParam().bytes), GetParam().keys);
  EXPECT_FALSE(decoder.Pending());
}

INSTANTIATE_TEST_SUITE_P(PlainAndControlKeys, Decodes,
                         ::testing::Values(Case{"a", {'a'}}, Case{"Q", {'Q'}}, Case{"\r", {13}},
                                           Case{"\n", {13}}, Case{"\x7f", {8}}, Case{"\x08", {8}},
                                           Case{"\t", {9}}, Case{"\x03", {3}}, Case{"\x1a", {26}},
                                           Case{"\x1c", {28}}, Case{"\x13", {19}},
                                           Case{"\x11", {17}}, Case{std::string(1, '\0'), {0, 3}},
                                           Case{"ab\r", {'a', 'b', 13}}));

INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, Decodes,
    ::testing::Values(
        // xterm and VT100 SS3, VT220 and rxvt tilde numbers, the Linux console's ESC [ [.
        Case{"\x1bOP", {0, 59}}, Case{"\x1bOQ", {0, 60}}, Case{"\x1bOR", {0, 61}},
        Case{"\x1bOS", {0, 62}}, Case{"\x1b[11~", {0, 59}}, Case{"\x1b[12~", {0, 60}},
        Case{"\x1b[13~", {0, 61}}, Case{"\x1b[14~", {0, 62}}, Case{"\x1b[15~", {0, 63}},
        Case{"\x1b[17~", {0, 64}}, Case{"\x1b[18~", {0, 65}}, Case{"\x1b[19~", {0, 66}},
        Case{"\x1b[20~", {0, 67}}, Case{"\x1b[21~", {0, 68}}, Case{"\x1b[23~", {0, 133}},
        Case{"\x1b[24~", {0, 134}}, Case{"\x1b[[A", {0, 59}}, Case{"\x1b[[B", {0, 60}},
        Case{"\x1b[[E", {0, 63}}));

INSTANTIATE_TEST_SUITE_P(
    ModifiedFunctionKeys, Decodes,
    ::testing::Values(
        Case{"\x1b[21;3~", {0, 113}},  // Alt-F10
        Case{"\x1b[21;2~", {0, 93}}, Case{"\x1b[21;5~", {0, 103}}, Case{"\x1b[15;2~", {0, 88}},
        Case{"\x1b[1;2P", {0, 84}}, Case{"\x1b[1;5P", {0, 94}}, Case{"\x1b[1;3P", {0, 104}},
        Case{"\x1b[1;9S", {0, 107}},                                 // Meta counts as Alt
        Case{"\x1b[1;7Q", {0, 105}},                                 // Ctrl-Alt: Alt wins
        Case{"\x1b[24;5~", {0, 138}}, Case{"\x1b[23;3~", {0, 139}},  // Ctrl-F12, Alt-F11
        Case{"\x1bO2P", {0, 84}},                                    // old xterm
        Case{"\x1b[25~", {0, 86}}, Case{"\x1b[34~", {0, 93}},  // rxvt / console Shift-F3, -F10
        Case{"\x1b[11^", {0, 94}}, Case{"\x1b[11$", {0, 84}},  // rxvt Ctrl-F1, Shift-F1
        Case{"\x1b[23$", {0, 135}},                            // rxvt Shift-F11
        Case{"\x1b\x1b[21~", {0, 113}},                        // rxvt Alt-F10
        Case{"\x1b\x1b[[A", {0, 104}}));                       // console Alt-F1 via ESC prefix

INSTANTIATE_TEST_SUITE_P(
    CursorKeys, Decodes,
    ::testing::Values(Case{"\x1b[A", {0, 72}}, Case{"\x1b[B", {0, 80}}, Case{"\x1b[C", {0, 77}},
                      Case{"\x1b[D", {0, 75}}, Case{"\x1b[H", {0, 71}}, Case{"\x1b[F", {0, 79}},
                      Case{"\x1bOA", {0, 72}}, Case{"\x1bOD", {0, 75}}, Case{"\x1bOH", {0, 71}},
                      Case{"\x1bOF", {0, 79}}, Case{"\x1b[1~", {0, 71}}, Case{"\x1b[2~", {0, 82}},
                      Case{"\x1b[3~", {0, 83}}, Case{"\x1b[4~", {0, 79}}, Case{"\x1b[5~", {0, 73}},
                      Case{"\x1b[6~", {0, 81}}, Case{"\x1b[7~", {0, 71}}, Case{"\x1b[8~", {0, 79}},
                      Case{"\x1b[Z", {0, 15}}));

INSTANTIATE_TEST_SUITE_P(ModifiedCursorKeys, Decodes,
                         ::testing::Values(Case{"\x1b[1;5D", {0, 115}}, Case{"\x1b[1;5C", {0, 116}},
                                           Case{"\x1b[1;5F", {0, 117}}, Case{"\x1b[6;5~", {0, 118}},
                                           Case{"\x1b[1;5H", {0, 119}}, Case{"\x1b[5;5~", {0, 132}},
                                           Case{"\x1b[1;5A", {0, 141}}, Case{"\x1b[3;5~", {0, 147}},
                                           Case{"\x1b[1;3A", {0, 152}}, Case{"\x1b[3;3~", {0, 163}},
                                           Case{"\x1b[1;2A", {0, 72}},  // Shift-Up is Up on a PC
                                           Case{"\x1b[a", {0, 72}},     // rxvt Shift-Up
                                           Case{"\x1bOd", {0, 115}},    // rxvt Ctrl-Left
                                           Case{"\x1b[7^", {0, 119}},   // rxvt Ctrl-Home
                                           Case{"\x1b\x1b[A", {0, 152}}, Case{"\x1bOM", {13}},
                                           Case{"\x1bOp", {'0'}}, Case{"\x1bOk", {'+'}}));

INSTANTIATE_TEST_SUITE_P(
    AltKeys, Decodes,
    ::testing::Values(Case{"\x1bx", {0, 45}}, Case{"\x1bX", {0, 45}}, Case{"\x1bq", {0, 16}},
                      Case{"\x1bp", {0, 25}}, Case{Esc("a"), {0, 30}}, Case{"\x1bl", {0, 38}},
                      Case{"\x1bz", {0, 44}}, Case{"\x1bm", {0, 50}}, Case{"\x1bn", {0, 49}},
                      Case{Esc("1"), {0, 120}}, Case{Esc("0"), {0, 129}}, Case{"\x1b=", {0, 131}},
                      Case{"\x1b\x7f", {0, 14}}, Case{"\x1b\r", {0, 28}},
                      Case{"\x1b!", {27, '!'}},          // no Alt code: Esc, then the key
                      Case{"\x1b\x03", {27, 3}},         // Esc, then Ctrl-C
                      Case{"\x1b\x1bx", {27, 0, 45}}));  // Esc, then Alt-X

INSTANTIATE_TEST_SUITE_P(
    SwallowedWhole, Decodes,
    ::testing::Values(Case{"\x1b[99~", {}}, Case{"\x1b[99~x", {'x'}}, Case{"\x1b[200~", {}},
                      Case{"\x1b[201~", {}}, Case{"\x1b[200~hi\r\x1b[201~", {'h', 'i', 13}},
                      Case{"\x1b[I", {}}, Case{"\x1b[O", {}},  // focus reports
                      Case{"\x1b[M !!", {}},                   // X10 mouse report
                      Case{"\x1b[M\xff\xff\xffz", {'z'}},      // with high coordinates
                      Case{"\x1b[<0;10;5M", {}}, Case{"\x1b[<0;10;5m", {}},  // SGR mouse
                      Case{"\x1b[?1;2c", {}},                                // device attributes
                      Case{"\x1b[24;80R", {}},                               // cursor report
                      Case{"\x1b[1;99A", {}}, Case{"\x1b[1;2;3;4;5~", {}}, Case{"\x1b[12:3~", {}},
                      Case{"\x1b[2 q", {}}, Case{"\x1b[E", {}}, Case{"\x1bOE", {}},
                      Case{"\x1b[[Z", {}}, Case{"\x1bOz", {}}, Case{"\x1b[99999999999999999~", {}},
                      Case{"\x1b[1\x1b[A", {0, 72}},  // cut short by a new sequence
                      Case{"\x1b[1\r", {13}}));

INSTANTIATE_TEST_SUITE_P(Utf8Letters, Decodes,
                         ::testing::Values(Case{"ś", {0x98}}, Case{"ą", {0xA5}}, Case{"Ł", {0x9D}},
                                           Case{"ż", {0xBE}}, Case{"é", {0x82}},
                                           Case{"§", {0xF5}},  // the code page byte, not 0x15
                                           Case{"zażółć", {'z', 'a', 0xBE, 0xA2, 0x88, 0x86}},
                                           Case{"€", {}},
                                           Case{"😀", {}},     // no code page 852 byte: dropped
                                           Case{"\x9b", {}},  // a continuation byte alone
                                           Case{std::string("\xc5") + "a", {'a'}},  // cut short
                                           Case{"\xc0\xaf", {}},                    // overlong '/'
                                           Case{"\xe0\x84\x85", {}}                 // overlong 'ą'
                                           ));

TEST(KeyDecoder, LoneEscapeWaitsThenIsEsc) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed(0x1B, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Expire(keys);
  EXPECT_EQ(keys, Keys{27});
  EXPECT_FALSE(decoder.Pending());
}

struct ExpireCase {
  std::string bytes;
  Keys keys;  // after the delay
};

void PrintTo(const ExpireCase& c, std::ostream* out) { *out << Printable(c.bytes); }

class ExpiresTo : public ::testing::TestWithParam<ExpireCase> {};

TEST_P(ExpiresTo, SensibleKeysAndTheDecoderIsFreeAgain) {
  KeyDecoder decoder;
  Keys keys = Decode(decoder, GetParam().bytes);
  EXPECT_TRUE(decoder.Pending());
  decoder.Expire(keys);
  EXPECT_EQ(keys, GetParam().keys);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(Decode(decoder, "x"), Keys{'x'});
}

INSTANTIATE_TEST_SUITE_P(HalfReceived, ExpiresTo,
                         ::testing::Values(ExpireCase{"\x1b", {27}},
                                           ExpireCase{"\x1b\x1b", {27, 27}},
                                           ExpireCase{"\x1b[", {0, 26}},  // Alt-[
                                           ExpireCase{"\x1bO", {0, 24}},  // Alt-O
                                           ExpireCase{"\x1b\x1b[", {27, 0, 26}},
                                           ExpireCase{"\x1b[1;5", {}}, ExpireCase{"\x1b[[", {}},
                                           ExpireCase{"\x1b[M!", {}}, ExpireCase{"\xc5", {}},
                                           ExpireCase{"\xe2\x95", {}}));

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  KeyDecoder decoder;
  EXPECT_TRUE(Decode(decoder, "\x1b[2").empty());
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(Decode(decoder, "1;3~"), (Keys{0, 113}));
}

TEST(KeyDecoder, ExpireWithNothingPendingDoesNothing) {
  KeyDecoder decoder;
  Keys keys = Decode(decoder, "a");
  decoder.Expire(keys);
  EXPECT_EQ(keys, Keys{'a'});
}

// Whatever two bytes follow ESC [, nothing of the sequence leaks out as keys: only whole
// extended keys come out, and the decoder is free again once the delay has passed.
TEST(KeyDecoder, NoShortSequenceBlocksOrLeaks) {
  for (int second = 0x20; second < 0x40; ++second) {
    for (int third = 0x20; third < 0x7F; ++third) {
      KeyDecoder decoder;
      const std::string bytes = {'\x1b', '[', static_cast<char>(second), static_cast<char>(third)};
      const Keys keys = Decode(decoder, bytes, true);
      ASSERT_EQ(keys.size() % 2, 0u) << bytes.substr(1);
      for (std::size_t i = 0; i < keys.size(); i += 2) EXPECT_EQ(keys[i], 0) << bytes.substr(1);
      ASSERT_EQ(Decode(decoder, "z"), Keys{'z'}) << bytes.substr(1);
    }
  }
}

}  // namespace
}  // namespace terminal
