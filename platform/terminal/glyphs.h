#pragma once
// What a terminal shows for each code page 852 byte of a cell.
//
// The PC's glyph from pc::kCp852Font wherever the terminal can show it in one column;
// otherwise an ASCII look-alike (box drawing as + - = |, shades as . : #, a letter with a
// diacritic as the letter without it: ł as l), or '?'.

#include <array>
#include <cstdint>
#include <string>

namespace terminal {

using GlyphTable = std::array<char32_t, 256>;

// The ASCII character closest to a glyph: the character itself when it is ASCII.
char AsciiLookAlike(char32_t code_point);

// `unicode` says the locale encodes all of Unicode (UTF-8); `one_column` says whether the
// terminal's width table gives a code point exactly one cell.
GlyphTable MakeGlyphTable(bool unicode, bool (*one_column)(char32_t));

// What the terminal shows for `code_point`, by the rule of the table above: the code point
// itself where it is ASCII, or the locale and the terminal show it in one column; its ASCII
// look-alike otherwise.
char32_t ShownAs(char32_t code_point, bool unicode, bool (*one_column)(char32_t));

}  // namespace terminal
