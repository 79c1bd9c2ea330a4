#include "platform/terminal/glyphs.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

bool AlwaysOneColumn(char32_t) { return true; }
bool SmileyIsWide(char32_t code_point) { return code_point != U'☺'; }

TEST(Glyphs, UnicodeTerminalShowsThePcGlyphs) {
  const GlyphTable glyphs = MakeGlyphTable(true, AlwaysOneColumn);
  EXPECT_EQ(glyphs[0xC9], U'╔');
  EXPECT_EQ(glyphs[0xCD], U'═');
  EXPECT_EQ(glyphs[0xA5], U'ą');
  EXPECT_EQ(glyphs[0xB0], U'░');
  EXPECT_EQ(glyphs[0x01], U'☺');  // control bytes show their PC glyphs
  EXPECT_EQ(glyphs[0x00], U' ');
  EXPECT_EQ(glyphs['A'], U'A');
}

TEST(Glyphs, AsciiTerminalGetsLookAlikes) {
  const GlyphTable glyphs = MakeGlyphTable(false, AlwaysOneColumn);
  EXPECT_EQ(glyphs[0xC9], U'+');  // ╔
  EXPECT_EQ(glyphs[0xCD], U'=');  // ═
  EXPECT_EQ(glyphs[0xBA], U'|');  // ║
  EXPECT_EQ(glyphs[0xC4], U'-');  // ─
  EXPECT_EQ(glyphs[0xC5], U'+');  // ┼
  EXPECT_EQ(glyphs[0xB0], U'.');  // ░
  EXPECT_EQ(glyphs[0xDB], U'#');  // █
  EXPECT_EQ(glyphs[0xA5], U'?');  // ą
  EXPECT_EQ(glyphs[0x01], U'?');  // ☺
  EXPECT_EQ(glyphs['z'], U'z');
  for (const char32_t glyph : glyphs) EXPECT_LT(glyph, 0x7Fu);
}

TEST(Glyphs, GlyphOfAnotherWidthFallsBack) {
  const GlyphTable glyphs = MakeGlyphTable(true, SmileyIsWide);
  EXPECT_EQ(glyphs[0x01], U'?');
  EXPECT_EQ(glyphs[0xC9], U'╔');
}

TEST(Glyphs, Utf8OfEveryLength) {
  std::string text;
  for (const char32_t code_point : {U'A', U'ą', U'═', U'😀'}) AppendUtf8(code_point, text);
  EXPECT_EQ(text, "Aą═😀");
}

}  // namespace
}  // namespace terminal
