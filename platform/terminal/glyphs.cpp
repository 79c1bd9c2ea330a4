#include "platform/terminal/glyphs.h"

#include <cstddef>
#include <string_view>

#include "platform/pc/cp852_font.h"

namespace terminal {
namespace {

constexpr char32_t kFirstBoxDrawing = 0x2500;
constexpr char32_t kLastBoxDrawing = 0x257F;

struct LookAlike {
  char32_t code_point;
  char ascii;
};

// Everything in the code page that has an obvious ASCII stand-in, box drawing aside.
constexpr std::array<LookAlike, 25> kLookAlikes = {{
    {0x2500, '-'}, {0x2550, '='}, {0x2502, '|'}, {0x2551, '|'},  // the straight box lines
    {0x2591, '.'}, {0x2592, ':'}, {0x2593, '#'},                 // light, medium, dark shade
    {0x2588, '#'}, {0x2584, '#'}, {0x2580, '#'}, {0x25A0, '#'},  // blocks
    {0x00A0, ' '}, {0x00AD, '-'}, {0x00D7, 'x'}, {0x2022, '*'},  // nbsp, soft hyphen, ×, •
    {0x25BA, '>'}, {0x25C4, '<'}, {0x25B2, '^'}, {0x25BC, 'v'},  // triangles
    {0x2192, '>'}, {0x2190, '<'}, {0x2191, '^'}, {0x2193, 'v'},  // arrows
    {0x00AB, '<'}, {0x00BB, '>'},                                // « »
}};

struct PlainLetter {
  char ascii;
  std::u32string_view letters;  // the code page's letters that are `ascii` with a diacritic
};

// Every accented letter of the code page, Polish and the rest of Central Europe alike: read
// without its diacritic, "Wysyłanie" stays a word where a '?' would not.
constexpr std::array<PlainLetter, 28> kPlainLetters = {{
    {'a', U"ąáâäă"}, {'A', U"ĄÁÂÄĂ"}, {'c', U"ćçč"},  {'C', U"ĆÇČ"},  {'d', U"ďđ"},
    {'D', U"ĎĐ"},    {'e', U"ęéëě"},  {'E', U"ĘÉËĚ"}, {'i', U"íî"},   {'I', U"ÍÎ"},
    {'l', U"łĺľ"},   {'L', U"ŁĹĽ"},   {'n', U"ńň"},   {'N', U"ŃŇ"},   {'o', U"óôöő"},
    {'O', U"ÓÔÖŐ"},  {'r', U"ŕř"},    {'R', U"ŔŘ"},   {'s', U"śšşß"}, {'S', U"ŚŠŞ"},
    {'t', U"ťţ"},    {'T', U"ŤŢ"},    {'u', U"úůüű"}, {'U', U"ÚŮÜŰ"}, {'y', U"ý"},
    {'Y', U"Ý"},     {'z', U"źżž"},   {'Z', U"ŹŻŽ"},
}};

}  // namespace

char AsciiLookAlike(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<char>(code_point);
  for (const LookAlike& entry : kLookAlikes) {
    if (entry.code_point == code_point) return entry.ascii;
  }
  for (const PlainLetter& entry : kPlainLetters) {
    if (entry.letters.find(code_point) != std::u32string_view::npos) return entry.ascii;
  }
  // Corners, tees and crossings of single and double lines alike.
  if (code_point >= kFirstBoxDrawing && code_point <= kLastBoxDrawing) return '+';
  return '?';
}

GlyphTable MakeGlyphTable(bool unicode, bool (*one_column)(char32_t)) {
  GlyphTable table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = ShownAs(pc::kCp852Font[byte], unicode, one_column);
  }
  return table;
}

// A glyph of another width would shift the rest of the row out of its cells.
char32_t ShownAs(char32_t code_point, bool unicode, bool (*one_column)(char32_t)) {
  const bool shown = code_point < 0x7F || (unicode && one_column(code_point));
  return shown ? code_point : static_cast<char32_t>(AsciiLookAlike(code_point));
}

}  // namespace terminal
