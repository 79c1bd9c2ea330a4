#pragma once
// How ReadNumber turns a typed line into a number. Pure functions over the line's bytes, so
// they are tested from tables and fuzzed without a console.
//
// A line's first run of characters above a blank (at most 32 of them; any further ones go with
// the rest of the line) is the entry. It is a whole number when it reads
//   [+|-] decimal digits            within -2147483648 .. 2147483647, or
//   [+|-] "$" hexadecimal digits    of at most 32 bits (either case, leading zeros allowed),
// the digits being taken as the 32-bit two's complement value ("$FFFFFFFF" is -1) and a sign in
// front negating that value modulo 2^32 ("-$10" is -16, "+$10" is 16, "-$FFFFFFFF" is 1).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace screen {

// The most characters of a run that make one entry.
inline constexpr std::size_t kMaxEntryLength = 32;

// True when the line holds nothing above a blank: the reading goes on with the next line.
bool IsBlankLine(std::string_view line);

// The number that the line's first entry reads as; nullopt when there is no entry, or when it is
// not a whole number in range ("12ab", "$", "-", "99999999999", "$123456789").
std::optional<std::int32_t> ParseNumber(std::string_view line);

}  // namespace screen
