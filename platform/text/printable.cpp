#include "platform/text/printable.h"

#include <array>
#include <cstdint>

#include "platform/text/utf8.h"

namespace text {

namespace {

void AppendEscaped(std::uint8_t byte, std::string& into) {
  constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  into += "\\x";
  into += kDigits[byte >> 4];
  into += kDigits[byte & 0xF];
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  // What is no character, or a control, is written out a byte at a time: the later bytes of a C1
  // control then form no character either and are written out in turn.
  while (!text.empty()) {
    const std::size_t length = Utf8CharacterLength(text);
    if (length == 0 || ControlCode(text.substr(0, length))) {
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

}  // namespace text
