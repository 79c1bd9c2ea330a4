#pragma once
// Finding things in what a test read back whole: a page's DOM, a report.

#include <cstddef>
#include <string_view>

namespace testing_support {

// How often `needle` occurs in `text`, without overlaps.
inline std::size_t Count(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// From the first `from` in `text` to the first `to` after it; empty when either is missing.
inline std::string_view Between(std::string_view text, std::string_view from, std::string_view to) {
  const std::size_t start = text.find(from);
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find(to, start);
  if (end == std::string_view::npos) return {};
  return text.substr(start, end - start);
}

}  // namespace testing_support
