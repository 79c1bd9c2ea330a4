#pragma once
// A signal sent to end a program, as a case of a parameterised test: named so that the case,
// and a failure's message, say which signal it was ("Term", "Segv").

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testing_support {

struct Ending {
  const char* name;
  int signal_number;
};

inline void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

// The case's name in the test's, for INSTANTIATE_TEST_SUITE_P.
inline std::string EndingName(const testing::TestParamInfo<Ending>& info) {
  return info.param.name;
}

}  // namespace testing_support
