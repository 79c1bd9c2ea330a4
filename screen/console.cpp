#include "screen/console.h"

#include <array>
#include <cstddef>

#include "platform/console_backend.h"
#include "screen/read_number.h"
#include "platform/pc/text_page.h"

namespace screen {

namespace console_state {

struct TextWindow {
  int left;
  int top;
  int right;
  int bottom;
};

TextWindow Window = {1, 1, pc::kTextColumns, pc::kTextRows};
std::uint8_t TextAttribute = 0x07;  // light grey on black
// Relative to the window, from 1; always inside it.
int CursorColumn = 1;
int CursorRow = 1;

// The line being typed, and the one typed before it, which Ctrl-D and Ctrl-F bring back.
constexpr std::size_t kMaxLineLength = 126;
std::array<char, kMaxLineLength> TypedLine{};
std::size_t TypedLength = 0;
std::array<char, kMaxLineLength> PreviousLine{};
std::size_t PreviousLength = 0;

}  // namespace console_state

namespace {

using namespace console_state;

constexpr std::size_t kMaxTextLength = 255;

constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundBits = 0x70;
constexpr std::uint8_t kBlinkBit = 0x80;

// Keys of the line editor.
constexpr std::uint8_t kKeyExtended = 0;  // an extended key's first byte; its scan code follows
constexpr std::uint8_t kKeyCtrlA = 1;     // removes the whole line
constexpr std::uint8_t kKeyCtrlD = 4;     // brings back one character of the previous line
constexpr std::uint8_t kKeyCtrlF = 6;     // brings back the rest of the previous line
constexpr std::uint8_t kKeyBackspace = 8;
constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyCtrlS = 19;  // removes one character, like Backspace
constexpr std::uint8_t kKeyEsc = 27;    // removes the whole line
constexpr std::uint8_t kFirstTypedCharacter = 32;

int WindowWidth() { return Window.right - Window.left + 1; }
int WindowHeight() { return Window.bottom - Window.top + 1; }

pc::Cell& CellAt(int column, int row) {
  return platform::Console().Screen().At(Window.left + column - 1, Window.top + row - 1);
}

void BlankRow(int row, int from_column) {
  for (int column = from_column; column <= WindowWidth(); ++column) {
    CellAt(column, row) = {' ', TextAttribute};
  }
}

// Only the window's cells move: whatever lies beside or below it stays.
void ScrollWindowUp() {
  for (int row = 1; row < WindowHeight(); ++row) {
    for (int column = 1; column <= WindowWidth(); ++column) {
      CellAt(column, row) = CellAt(column, row + 1);
    }
  }
  BlankRow(WindowHeight(), 1);
}

void NewLine() {
  CursorColumn = 1;
  if (CursorRow < WindowHeight()) {
    ++CursorRow;
  } else {
    ScrollWindowUp();
  }
}

// Takes back the last character echoed: the cursor steps back over it (to the row above when the
// echo had wrapped) and the cell is blanked, the cursor staying on it.
void EraseLastEcho() {
  if (CursorColumn > 1) {
    --CursorColumn;
  } else if (CursorRow > 1) {
    --CursorRow;
    CursorColumn = WindowWidth();
  }
  CellAt(CursorColumn, CursorRow) = {' ', TextAttribute};
}

void AddTyped(char character) {
  if (TypedLength == kMaxLineLength) return;
  TypedLine[TypedLength++] = character;
  WriteText({&character, 1});
}

void RemoveTyped() {
  if (TypedLength == 0) return;
  --TypedLength;
  EraseLastEcho();
}

bool RestorePrevious() {
  if (TypedLength >= PreviousLength) return false;
  AddTyped(PreviousLine[TypedLength]);
  return true;
}

// One line as the user types it, with echo, up to Enter (echoed as carriage return and line
// feed). The result stays valid until the next line is read.
std::string_view ReadLine() {
  TypedLength = 0;
  for (;;) {
    const std::uint8_t key = GetKey();
    if (key == kKeyEnter) break;
    if (key >= kFirstTypedCharacter) {
      AddTyped(static_cast<char>(key));
    } else if (key == kKeyExtended) {
      GetKey();  // the scan code: no extended key edits the line, nor may its code be typed
    } else if (key == kKeyBackspace || key == kKeyCtrlS) {
      RemoveTyped();
    } else if (key == kKeyEsc || key == kKeyCtrlA) {
      while (TypedLength > 0) RemoveTyped();
    } else if (key == kKeyCtrlD) {
      RestorePrevious();
    } else if (key == kKeyCtrlF) {
      while (RestorePrevious()) {
      }
    }
  }
  NewLine();
  PreviousLine = TypedLine;
  PreviousLength = TypedLength;
  return {PreviousLine.data(), PreviousLength};
}

}  // namespace

void SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > pc::kTextColumns) return;
  if (top < 1 || top > bottom || bottom > pc::kTextRows) return;
  Window = {left, top, right, bottom};
  CursorColumn = 1;
  CursorRow = 1;
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > WindowWidth() || row < 1 || row > WindowHeight()) return;
  CursorColumn = column;
  CursorRow = row;
}

void SetForeground(std::uint8_t colour) {
  const std::uint8_t blink = colour > kForegroundBits ? kBlinkBit : 0;
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & kBackgroundBits) |
                                            (colour & kForegroundBits) | blink);
}

void SetBackground(std::uint8_t colour) {
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & ~kBackgroundBits) |
                                            ((colour << 4) & kBackgroundBits));
}

void ClearToLineEnd() { BlankRow(CursorRow, CursorColumn); }

void ClearWindow() {
  for (int row = 1; row <= WindowHeight(); ++row) BlankRow(row, 1);
  CursorColumn = 1;
  CursorRow = 1;
}

void WriteText(std::string_view text) {
  for (const char character : text.substr(0, kMaxTextLength)) {
    CellAt(CursorColumn, CursorRow) = {static_cast<std::uint8_t>(character), TextAttribute};
    if (++CursorColumn > WindowWidth()) NewLine();
  }
}

void WriteLine(std::string_view text) {
  WriteText(text);
  NewLine();
}

void DelayMs(std::uint16_t milliseconds) { platform::Console().DelayMs(milliseconds); }

bool KeyWaiting() { return platform::Console().KeyWaiting(); }

std::uint8_t GetKey() { return platform::Console().ReadKey(); }

std::optional<std::int32_t> ReadNumber() {
  for (;;) {
    const std::string_view line = ReadLine();
    if (!IsBlankLine(line)) return ParseNumber(line);
  }
}

}  // namespace screen
