#include "platform/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/pc/cp852_font.h"
#include "platform/text/utf8.h"

namespace terminal {
namespace {

bool AlwaysOneColumn(char32_t) { return true; }
bool SmileyIsWide(char32_t code_point) { return code_point != U'☺'; }

// What a terminal in this table shows for `text`, a row of cells holding its code page bytes.
std::string Shown(const GlyphTable& glyphs, std::u32string_view text) {
  std::string shown;
  for (const char32_t letter : text) {
    const auto byte = pc::Cp852ByteShowing(letter);
    if (!byte) {
      ADD_FAILURE() << "not in the code page: U+" << std::hex << static_cast<int>(letter);
      continue;
    }
    text::AppendUtf8(glyphs[*byte], shown);
  }
  return shown;
}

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
  EXPECT_EQ(glyphs[0xA5], U'a');  // ą
  EXPECT_EQ(glyphs[0x01], U'?');  // ☺
  EXPECT_EQ(glyphs['z'], U'z');
  for (const char32_t glyph : glyphs) EXPECT_LT(glyph, 0x7Fu);
}

struct PlainCase {
  std::u32string_view text;
  std::string_view shown;
};

class PlainLetters : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainLetters, AsciiTerminalShowsALetterWithoutItsDiacritic) {
  EXPECT_EQ(Shown(MakeGlyphTable(false, AlwaysOneColumn), GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainLetters,
    testing::Values(PlainCase{U"ąćęłńóśźż", "acelnoszz"},  // every Polish letter
                    PlainCase{U"ĄĆĘŁŃÓŚŹŻ", "ACELNOSZZ"},
                    PlainCase{U" Wysyłanie pzebiegu na COM-1 ", " Wysylanie pzebiegu na COM-1 "},
                    PlainCase{U"Sterownik nieznany lub błąd komunikacji",
                              "Sterownik nieznany lub blad komunikacji"},
                    PlainCase{U"Příliš žluťoučký kůň úpěl ďábelské ódy",  // Czech
                              "Prilis zlutoucky kun upel dabelske ody"},
                    PlainCase{U"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP", "ARVIZTURO TUKORFUROGEP"}));

TEST(Glyphs, UnicodeTerminalShowsPolishLettersAsThemselves) {
  EXPECT_EQ(Shown(MakeGlyphTable(true, AlwaysOneColumn), U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"),
            "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
}

TEST(Glyphs, GlyphOfAnotherWidthFallsBack) {
  const GlyphTable glyphs = MakeGlyphTable(true, SmileyIsWide);
  EXPECT_EQ(glyphs[0x01], U'?');
  EXPECT_EQ(glyphs[0xC9], U'╔');
}

TEST(Glyphs, Utf8OfEveryLength) {
  std::string text;
  for (const char32_t code_point : {U'A', U'ą', U'═', U'😀'}) text::AppendUtf8(code_point, text);
  EXPECT_EQ(text, "Aą═😀");
}

}  // namespace
}  // namespace terminal
