#pragma once
// The small operations the rest of the program draws with. What each leaves selected on the
// console (window, colours, cursor) is part of its contract: later output relies on it.
//
//   StatusLeft   window: row 25, columns 1-39; yellow on blue (0x1E); cursor after the text
//   StatusRight  window: row 25, columns 40-80; white on red (0x4F); cursor after the text
//   WriteAt      window and colours unchanged; cursor after the text
//   DrawFrame    window and colours unchanged; cursor after the last character drawn
//   HexByte      touches nothing

#include <cstdint>
#include <string_view>

#include "screen/cp852.h"

namespace screen {

// The digit for a value v of 0 to 15 is HexDigits[v].
inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

// The left status field, blanked first, then the text from its first column. A text of 39
// characters or more reaches the field's last column and scrolls the one-row field blank.
void StatusLeft(std::string_view text);

// The right status field: the text from its first column, then blanks to column 80. A text of
// 41 characters or more scrolls the one-row field blank the same way.
void StatusRight(std::string_view text);

// MoveCursor(column, row) within the current window, then WriteText(text) in the current
// colours. A position outside the window is ignored and the text goes where the cursor stands.
void WriteAt(int column, int row, std::string_view text);

// A double-line frame in the current colours, corners (left, top) and (right, bottom) within the
// current window, one WriteAt per character: the four corners (top-left, bottom-left, top-right,
// bottom-right), the top edge and the bottom edge from left to right, then the left edge and the
// right edge from top to bottom. The interior is not touched. Bounds are 8-bit unsigned values;
// an edge whose first position lies beyond its last is not drawn, so right <= left + 1 gives no
// horizontal edges and bottom <= top + 1 no vertical ones.
void DrawFrame(int left, int top, int right, int bottom);

// Two upper-case hexadecimal digits, the high four bits first.
constexpr Cp852Text<2> HexByte(std::uint8_t value) {
  return {{HexDigits[value >> 4], HexDigits[value & 0x0F]}};
}

}  // namespace screen
