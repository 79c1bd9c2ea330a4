#include "platform/dos/printable.h"

#include <array>
#include <cstdint>

namespace dos {

namespace {

void AppendEscaped(std::uint8_t byte, std::string& into) {
  constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  into += "\\x";
  into += kDigits[byte >> 4];
  into += kDigits[byte & 0xF];
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// How many bytes the UTF-8 character at the start of `text` takes when it is well formed and
// no control; 0 otherwise. Overlong forms and surrogates count as broken.
std::size_t PrintableCharacterLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3FU);
  }
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  const bool well_formed = code_point >= kSmallest[length] && code_point <= 0x10FFFF &&
                           !(code_point >= 0xD800 && code_point <= 0xDFFF);
  const bool c1_control = code_point >= 0x80 && code_point <= 0x9F;
  return well_formed && !c1_control ? length : 0;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = PrintableCharacterLength(text);
    if (length == 0) {
      AppendEscaped(static_cast<std::uint8_t>(text.front()), printable);
      text.remove_prefix(1);
      continue;
    }
    printable.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return printable;
}

std::string PrintableLines(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    printable += Printable(text.substr(0, end));
    printable += '\n';
    text.remove_prefix(end + 1);
  }
  return printable + Printable(text);
}

}  // namespace dos
