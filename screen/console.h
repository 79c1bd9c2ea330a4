#pragma once
// The text console the program draws and reads with: a current text window (absolute, inclusive
// corners; the whole screen at start), a current attribute (background * 16 + foreground, bit 7
// blink; 0x07 at start), a cursor relative to the window ((1,1) at start) and the keyboard.
//
// Blanking, writing and scrolling use the current attribute. Every byte of a text lands on the
// screen as its code page 852 glyph, control bytes included (carriage return and line feed too):
// lines end only through WriteLine and the Enter that ends a typed line. A text is at most 255
// characters, like every string of this program: a longer one is cut there.

#include <cstdint>
#include <optional>
#include <string_view>

namespace screen {

// Ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25; otherwise selects the
// window and puts the cursor at its top-left corner.
void SetWindow(int left, int top, int right, int bottom);

// Counted from 1 within the window; a position outside it is ignored.
void MoveCursor(int column, int row);

// Bits 0-3 := colour and bit 7 cleared; a colour above 15 sets its low four bits and bit 7
// (142 is blinking yellow). The background bits stay.
void SetForeground(std::uint8_t colour);

// Bits 4-6 := colour mod 8; the rest stays.
void SetBackground(std::uint8_t colour);

// Blanks from the cursor to the window's right edge; the cursor stays.
void ClearToLineEnd();

// Blanks the window; the cursor goes to its top-left corner.
void ClearWindow();

// Writes at the cursor. After a character lands in the window's last column the cursor goes to
// the next row's first column, or, on the window's bottom row, the window scrolls up one row and
// the cursor goes to that row's first column.
void WriteText(std::string_view text);

// WriteText, then carriage return and line feed: the next row's first column, scrolling as above.
void WriteLine(std::string_view text);

void DelayMs(std::uint16_t milliseconds);

// True when a key can be read at once; consumes nothing.
bool KeyWaiting();

// Waits for a key and returns one byte, without echo. A function, cursor or Alt key comes as 0,
// then its scan code; Ctrl-C comes as 3 and stops nothing.
std::uint8_t GetKey();

// Reads lines typed at the cursor, with echo, until one holds something other than blanks, and
// returns its first number ("+"/"-", then decimal digits, or "$" and hexadecimal digits; see
// ParseNumber in screen/read_number.h); the rest of that line is discarded. Line editing:
// Backspace or Ctrl-S removes a character, Esc or Ctrl-A all of them, Ctrl-D and Ctrl-F bring
// back one or all further characters of the previous line; Enter ends the line. An entry that
// is no whole number in range gives nullopt instead of ending the program, so a typo costs
// nothing.
std::optional<std::int32_t> ReadNumber();

}  // namespace screen
