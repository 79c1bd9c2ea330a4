#include "platform/terminal/glyphs.h"

#include <cstddef>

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

}  // namespace

char AsciiLookAlike(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<char>(code_point);
  for (const LookAlike& entry : kLookAlikes) {
    if (entry.code_point == code_point) return entry.ascii;
  }
  // Corners, tees and crossings of single and double lines alike.
  if (code_point >= kFirstBoxDrawing && code_point <= kLastBoxDrawing) return '+';
  return '?';
}

GlyphTable MakeGlyphTable(bool unicode, bool (*one_column)(char32_t)) {
  GlyphTable table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const char32_t glyph = pc::kCp852Font[byte];
    // A glyph of another width would shift the rest of the row out of its cells.
    const bool shown = glyph < 0x7F || (unicode && one_column(glyph));
    table[byte] = shown ? glyph : static_cast<char32_t>(AsciiLookAlike(glyph));
  }
  return table;
}

void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace terminal
