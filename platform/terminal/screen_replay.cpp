#include "platform/terminal/screen_replay.h"

#include "platform/text/utf8.h"

namespace terminal {
namespace {

constexpr std::uint8_t kBackgroundAndBlink = 0xF0;

// True for a cell that looks like nothing on a cleared line: a blank on black, not blinking.
bool Invisible(const pc::Cell& cell, const GlyphTable& glyphs) {
  return glyphs[cell.character] == U' ' && (cell.attribute & kBackgroundAndBlink) == 0;
}

}  // namespace

std::string ReplayText(const pc::TextPage& screen, const GlyphTable& glyphs, ColourDepth depth) {
  std::string text;
  for (int row = 1; row <= pc::kTextRows; ++row) {
    const pc::TextPage::Row& cells = screen.RowAt(row);
    int end = pc::kTextColumns;
    while (end > 0 && Invisible(cells[end - 1], glyphs)) --end;
    for (int column = 0; column < end; ++column) {
      const std::uint8_t attribute = cells[column].attribute;
      if (column == 0 || attribute != cells[column - 1].attribute) {
        text += SgrFor(attribute, depth);
      }
      text::AppendUtf8(glyphs[cells[column].character], text);
    }
    // Reset before the new line, or a coloured background would run on into the next line.
    text += "\x1b[0m\r\n";
  }
  return text;
}

}  // namespace terminal
