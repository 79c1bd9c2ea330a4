#pragma once
// Byte strings written as hex ("ff fb 2c"), as protocol traces are read: cases state their
// bytes that way, and failures print them that way.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace line_test {

using Bytes = std::vector<std::uint8_t>;

// Pairs of hex digits; spaces between them are ignored.
Bytes FromHex(std::string_view hex);
// Lower-case pairs separated by single spaces, the form FromHex reads.
std::string ToHex(std::span<const std::uint8_t> bytes);

}  // namespace line_test
