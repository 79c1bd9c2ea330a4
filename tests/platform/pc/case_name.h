#pragma once
// Names parameterised cases by their `name` field.

#include <gtest/gtest.h>

#include <string>

namespace pc::testing {

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

}  // namespace pc::testing
