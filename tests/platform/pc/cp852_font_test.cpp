// The code page 852 font against the system's own converter, the PC glyphs of the bytes the
// converter reads as control characters, and which byte a glyph is found at.

#include "platform/pc/cp852_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/iconv_converter.h"

namespace pc {
namespace {

constexpr std::uint8_t kDel = 0x7F;

TEST(Cp852TableTest, MatchesTheSystemsConverterFrom0x20To0xFF) {
  testing_support::IconvConverter to_utf32("UTF-32LE", "CP852");
  ASSERT_TRUE(to_utf32.ok()) << "the system's iconv has no CP852";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == kDel) continue;  // a control character to the converter; a glyph on a PC
    const std::string utf32 = to_utf32.Convert(std::string(1, static_cast<char>(byte)));
    ASSERT_EQ(utf32.size(), 4u) << "byte " << byte;
    char32_t code_point = 0;
    for (int i = 3; i >= 0; --i)
      code_point = (code_point << 8) | static_cast<unsigned char>(utf32[i]);
    EXPECT_EQ(static_cast<std::uint32_t>(kCp852Font[byte]), code_point) << "byte " << byte;
  }
}

TEST(Cp852TableTest, ControlBytesShowThePcGlyphs) {
  constexpr std::u32string_view kGlyphs =
      U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 0x00 shows as a blank
  ASSERT_EQ(kGlyphs.size(), 32u);
  for (std::size_t byte = 0; byte < 32; ++byte) {
    EXPECT_EQ(kCp852Font[byte], kGlyphs[byte]) << "byte " << byte;
  }
  EXPECT_EQ(kCp852Font[kDel], U'⌂');
}

struct ShowingCase {
  char32_t code_point;
  std::size_t first;
  std::optional<std::uint8_t> byte;
};

// The glyphs with two bytes are found at the first one from where the search starts.
TEST(Cp852ByteShowingTest, FindsTheFirstByteFromWhereItIsAsked) {
  constexpr ShowingCase kCases[] = {
      {U' ', 0x00, 0x00},         {U' ', 0x20, 0x20}, {U'§', 0x00, 0x15},
      {U'§', 0x80, 0xF5},         {U'ł', 0x80, 0x88}, {U'☺', 0x20, std::nullopt},
      {U'€', 0x00, std::nullopt},
  };
  for (const ShowingCase& c : kCases) {
    EXPECT_EQ(Cp852ByteShowing(c.code_point, c.first), c.byte)
        << "U+" << std::hex << static_cast<std::uint32_t>(c.code_point) << " from " << c.first;
  }
}

}  // namespace
}  // namespace pc
