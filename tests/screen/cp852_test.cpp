// The code page 852 table against the system's own converter, and the PC glyphs of the bytes
// the converter reads as control characters.

#include "screen/cp852.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace screen_test {
namespace {

using screen::kCp852ToUnicode;
using screen::operator""_cp852;

class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The converted bytes, or nothing when the converter refuses the input.
  std::string Convert(std::string input) {
    std::string output(input.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return {};
    output.resize(output.size() - out_left);
    return output;
  }

 private:
  iconv_t handle_;
};

constexpr std::uint8_t kDel = 0x7F;

TEST(Cp852TableTest, MatchesTheSystemsConverterFrom0x20To0xFF) {
  Iconv to_utf32("UTF-32LE", "CP852");
  ASSERT_TRUE(to_utf32.ok()) << "the system's iconv has no CP852";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == kDel) continue;  // a control character to the converter; a glyph on a PC
    const std::string utf32 = to_utf32.Convert(std::string(1, static_cast<char>(byte)));
    ASSERT_EQ(utf32.size(), 4u) << "byte " << byte;
    char32_t code_point = 0;
    for (int i = 3; i >= 0; --i)
      code_point = (code_point << 8) | static_cast<unsigned char>(utf32[i]);
    EXPECT_EQ(static_cast<std::uint32_t>(kCp852ToUnicode[byte]), code_point) << "byte " << byte;
  }
}

TEST(Cp852TableTest, ControlBytesShowThePcGlyphs) {
  constexpr std::u32string_view kGlyphs =
      U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 0x00 shows as a blank
  ASSERT_EQ(kGlyphs.size(), 32u);
  for (std::size_t byte = 0; byte < 32; ++byte) {
    EXPECT_EQ(kCp852ToUnicode[byte], kGlyphs[byte]) << "byte " << byte;
  }
  EXPECT_EQ(kCp852ToUnicode[kDel], U'⌂');
}

TEST(Cp852LiteralTest, GivesTheBytesTheSystemsConverterGives) {
  Iconv to_cp852("CP852", "UTF-8");
  ASSERT_TRUE(to_cp852.ok());
  constexpr auto kText = "wybrałeś Wciśnij ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ ╔═╗║╚╝ 0123 [ ]"_cp852;
  EXPECT_EQ(std::string(kText),
            to_cp852.Convert("wybrałeś Wciśnij ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ ╔═╗║╚╝ 0123 [ ]"));
}

}  // namespace
}  // namespace screen_test
