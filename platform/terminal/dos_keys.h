#pragma once
// The PC's keys as a DOS program reads them: which scan code each function and cursor key
// gives with Shift, Ctrl or Alt held, and the scan codes of the Alt-letter and Alt-digit keys.

#include <array>
#include <cstdint>

namespace terminal {

enum class Key : std::uint8_t {
  kNone,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPageUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
  kBackTab,  // Shift-Tab
};

// Modifier bits as xterm counts them in "ESC [ 1 ; m X", where m = 1 + their sum.
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;
inline constexpr int kMeta = 8;  // what some terminals call Alt

// The scan code that follows the 0 byte of an extended key, with the BIOS's precedence
// (Alt over Ctrl over Shift); a combination the PC has no code for gives the plain key's code.
std::uint8_t ScanCodeFor(Key key, int modifiers);

// The extended code of Alt with an ordinary key (Alt-X 45, Alt-1 120), or 0 if the PC has none.
std::uint8_t AltScanCodeFor(std::uint8_t byte);

// Ctrl-@ (and Ctrl-Space) reach a DOS program as 0 then this code, since a 0 alone would start
// an extended key.
inline constexpr std::uint8_t kCtrlAtScanCode = 3;

}  // namespace terminal
