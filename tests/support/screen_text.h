#pragma once
// Small builders for the texts end-to-end tests expect on screen, in UTF-8.

#include <string>

namespace testing_support {

inline std::string Repeat(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

inline std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// Screen columns a UTF-8 text takes: one per character.
inline int Columns(const std::string& utf8) {
  int count = 0;
  for (const unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

}  // namespace testing_support
