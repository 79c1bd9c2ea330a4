#include "platform/terminal/dos_keys.h"

#include <cstddef>

namespace terminal {
namespace {

struct ScanCodes {
  std::uint8_t plain;
  std::uint8_t shift;  // 0: the PC gives the plain code
  std::uint8_t ctrl;
  std::uint8_t alt;
};

// Indexed by Key. The cursor keys' Ctrl and Alt codes are those of the enhanced keyboard.
constexpr std::array<ScanCodes, 24> kScanCodes = {{
    {0, 0, 0, 0},          // none
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {71, 0, 119, 151},     // Home
    {72, 0, 141, 152},     // Up
    {73, 0, 132, 153},     // PgUp
    {75, 0, 115, 155},     // Left
    {77, 0, 116, 157},     // Right
    {79, 0, 117, 159},     // End
    {80, 0, 145, 160},     // Down
    {81, 0, 118, 161},     // PgDn
    {82, 0, 146, 162},     // Ins
    {83, 0, 147, 163},     // Del
    {15, 0, 148, 165},     // Shift-Tab (Ctrl-Tab, Alt-Tab)
}};

// Alt-a .. Alt-z, by the letters' places on the keyboard.
constexpr std::array<std::uint8_t, 26> kAltLetters = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a .. m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n .. z
};

struct AltKey {
  std::uint8_t byte;
  std::uint8_t code;
};

// Alt with the digit row and the punctuation keys the enhanced keyboard reports, and with the
// control keys a terminal sends as single bytes.
constexpr std::array<AltKey, 26> kAltOthers = {{
    {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},  {'6', 125}, {'7', 126},
    {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},  {'[', 26},  {']', 27},
    {';', 39},  {'\'', 40}, {'`', 41},  {'\\', 43}, {',', 51},   {'.', 52},  {'/', 53},
    {0x7F, 14}, {0x08, 14}, {0x0D, 28}, {0x0A, 28}, {0x09, 165},  // Backspace, Enter, Tab
}};

}  // namespace

std::uint8_t ScanCodeFor(Key key, int modifiers) {
  const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(key)];
  if ((modifiers & (kAlt | kMeta)) != 0 && codes.alt != 0) return codes.alt;
  if ((modifiers & kCtrl) != 0 && codes.ctrl != 0) return codes.ctrl;
  if ((modifiers & kShift) != 0 && codes.shift != 0) return codes.shift;
  return codes.plain;
}

std::uint8_t AltScanCodeFor(std::uint8_t byte) {
  // Alt-Shift-X is Alt-X on a PC.
  if (byte >= 'a' && byte <= 'z') return kAltLetters[byte - 'a'];
  if (byte >= 'A' && byte <= 'Z') return kAltLetters[byte - 'A'];
  for (const AltKey& key : kAltOthers) {
    if (key.byte == byte) return key.code;
  }
  return 0;
}

}  // namespace terminal
