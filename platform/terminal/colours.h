#pragma once
// DOS text attributes as a terminal shows them.
//
// An attribute is background * 16 + foreground with bit 7 for blink, and the numbers are the
// PC's palette (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15
// their bright forms), which is not the order of the ANSI colours a terminal numbers. Bright
// foregrounds need a 16-colour terminal; with 8 colours they are drawn bold, and a terminal
// without colours keeps only what plain, bold and reverse video can say.
//
// Pure: the ncurses view and the plain-text replay at exit both draw from this mapping.

#include <array>
#include <cstdint>
#include <string>

namespace terminal {

enum class ColourDepth : std::uint8_t { kMonochrome, kEight, kSixteen };

// ANSI (and curses) colour number of each DOS colour 0-7.
inline constexpr std::array<int, 8> kDosToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct CellLook {
  int foreground = 7;  // terminal colour number; 8-15 only with 16 colours
  int background = 0;  // 0-7
  bool bold = false;
  bool blink = false;
  bool reverse = false;  // monochrome only: a coloured background
  friend constexpr bool operator==(const CellLook&, const CellLook&) = default;
};

// What the terminal can hold: 16 colours need 128 pairs, 8 colours need 64.
ColourDepth DepthFor(bool has_colours, int colours, int colour_pairs);

CellLook LookFor(std::uint8_t attribute, ColourDepth depth);

// Colour pairs: one for each foreground/background combination the depth can show, numbered
// 0 .. PairCount - 1. Pair 0 is light grey on black, the one a terminal starts with.
int PairCount(ColourDepth depth);
int PairFor(const CellLook& look, ColourDepth depth);
struct PairColours {
  int foreground;
  int background;
};
PairColours ColoursOfPair(int pair, ColourDepth depth);

// The SGR escape sequence that selects the attribute from a clean state ("\x1b[0;...m").
std::string SgrFor(std::uint8_t attribute, ColourDepth depth);

}  // namespace terminal
