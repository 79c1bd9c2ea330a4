#include "screen/read_number.h"

namespace screen {

namespace {

constexpr std::uint32_t kLargestPositive = 2147483647u;
constexpr std::uint32_t kLargestNegative = 2147483648u;  // the magnitude of -2147483648
constexpr std::uint32_t kTopHexDigit = 0xF0000000u;      // set: one more digit would overflow

// Blanks and control characters separate entries; every byte above a blank belongs to one.
bool IsSeparator(char byte) { return static_cast<unsigned char>(byte) <= ' '; }

int DecimalValue(char byte) { return byte >= '0' && byte <= '9' ? byte - '0' : -1; }

int HexValue(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view digits, std::uint32_t largest) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char byte : digits) {
    const int digit = DecimalValue(byte);
    if (digit < 0) return std::nullopt;
    if (value > (largest - static_cast<std::uint32_t>(digit)) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::optional<std::uint32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char byte : digits) {
    const int digit = HexValue(byte);
    if (digit < 0 || (value & kTopHexDigit) != 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// One entry, already cut out of its line.
std::optional<std::int32_t> ParseEntry(std::string_view entry) {
  const bool negative = !entry.empty() && entry.front() == '-';
  if (!entry.empty() && (entry.front() == '-' || entry.front() == '+')) entry.remove_prefix(1);
  std::optional<std::uint32_t> magnitude;
  if (!entry.empty() && entry.front() == '$') {
    magnitude = ParseHex(entry.substr(1));
  } else {
    magnitude = ParseDecimal(entry, negative ? kLargestNegative : kLargestPositive);
  }
  if (!magnitude) return std::nullopt;
  // Unsigned negation is modulo 2^32, and the conversion keeps the bit pattern: -2147483648 and
  // every hexadecimal pattern come out without overflow.
  return static_cast<std::int32_t>(negative ? 0u - *magnitude : *magnitude);
}

}  // namespace

bool IsBlankLine(std::string_view line) {
  for (const char byte : line) {
    if (!IsSeparator(byte)) return false;
  }
  return true;
}

std::optional<std::int32_t> ParseNumber(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsSeparator(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && end - start < kMaxEntryLength && !IsSeparator(line[end])) ++end;
  if (start == end) return std::nullopt;
  return ParseEntry(line.substr(start, end - start));
}

}  // namespace screen
