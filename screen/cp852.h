#pragma once
// Code page 852 (Central European DOS) as the screen shows it, and the compile-time conversion
// of UTF-8 screen texts into its bytes.
//
// The screen texts live in the sources as readable UTF-8; `"..."_cp852` turns one into the
// code page 852 bytes the cells hold. A character the code page has no byte for stops the build.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc/cp852_font.h"

namespace screen {

namespace cp852_detail {

// The helpers are constexpr, not consteval: only the literal operator below needs to be an
// immediate function, and some compilers refuse an immediate call made from inside another.
// Called from it they run at compile time all the same, so a throw still stops the build.

// A string literal as a template argument, so its converted length is a compile-time constant.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

constexpr Decoded DecodeUtf8(const char* text, std::size_t remaining) {
  const unsigned lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  if (length > remaining) throw "truncated UTF-8 sequence in a screen text";
  char32_t code_point = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      throw "malformed UTF-8 in a screen text";
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return {code_point, length};
}

// From 0x20 up: a blank in a text is the byte 0x20 (0x00 shows the same), and no text holds a
// control byte for the PC glyph it shows.
constexpr std::size_t kFirstTextByte = 0x20;

constexpr std::uint8_t ByteFor(char32_t code_point) {
  const std::optional<std::uint8_t> byte = pc::Cp852ByteShowing(code_point, kFirstTextByte);
  if (!byte) throw "a screen text has a character that code page 852 cannot show";
  return *byte;
}

template <Utf8Literal L>
constexpr std::size_t ConvertedLength() {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < sizeof(L.bytes);) {
    i += DecodeUtf8(L.bytes + i, sizeof(L.bytes) - 1 - i).length;
    ++count;
  }
  return count;
}

}  // namespace cp852_detail

// A screen text held as code page 852 bytes; views as a std::string_view of those bytes.
template <std::size_t N>
struct Cp852Text {
  std::array<char, N> bytes{};
  constexpr operator std::string_view() const { return {bytes.data(), N}; }  // NOLINT
  constexpr std::string_view view() const { return *this; }
  static constexpr std::size_t size() { return N; }
};

template <cp852_detail::Utf8Literal L>
consteval auto operator""_cp852() {
  constexpr std::size_t kLength = cp852_detail::ConvertedLength<L>();
  Cp852Text<kLength> text;
  std::size_t out = 0;
  for (std::size_t i = 0; i + 1 < sizeof(L.bytes);) {
    const auto decoded = cp852_detail::DecodeUtf8(L.bytes + i, sizeof(L.bytes) - 1 - i);
    text.bytes[out++] = static_cast<char>(cp852_detail::ByteFor(decoded.code_point));
    i += decoded.length;
  }
  return text;
}

}  // namespace screen
