#pragma once
// The terminal's modes as `stty -a` printed them after the program ended.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace e2e_test {

// Whether `stty -a` output shows `mode` switched on: the word stands without a leading "-".
inline bool HasMode(const std::string& modes, const std::string& mode) {
  std::stringstream words(modes);
  std::string word;
  while (words >> word) {
    if (word == mode) return true;
  }
  return false;
}

// A cooked terminal again, as the shell had it before the program made it raw: signals, lines,
// echo and the newline translations.
inline void ExpectModesGivenBack(const std::string& modes) {
  for (const char* mode : {"isig", "icanon", "echo", "icrnl", "onlcr"}) {
    EXPECT_TRUE(HasMode(modes, mode)) << mode << " in\n" << modes;
  }
}

}  // namespace e2e_test
