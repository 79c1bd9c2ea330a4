#pragma once
// Code page 852 (Central European DOS) as the screen shows it, and the compile-time conversion
// of UTF-8 screen texts into its bytes.
//
// The screen texts live in the sources as readable UTF-8; `"..."_cp852` turns one into the
// code page 852 bytes the cells hold. A character the code page has no byte for stops the build.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace screen {

// Byte -> Unicode code point of the glyph a PC shows for it. Bytes below 0x20 and 0x7F show the
// PC's graphic glyphs (smileys, arrows, the house), since the text screen displays every byte.
inline constexpr std::array<char32_t, 256> kCp852ToUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 0x80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 0x88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 0x90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // 0xA0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // 0xB0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 0xC8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // 0xD0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // 0xE0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // 0xE8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // 0xF8
};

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

constexpr std::uint8_t ByteFor(char32_t code_point) {
  for (std::size_t byte = 0x20; byte < 256; ++byte) {
    if (kCp852ToUnicode[byte] == code_point) return static_cast<std::uint8_t>(byte);
  }
  throw "a screen text has a character that code page 852 cannot show";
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
