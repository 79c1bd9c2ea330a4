// The screen texts' literal against the system's own converter.

#include "screen/cp852.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/iconv_converter.h"

namespace screen_test {
namespace {

using screen::operator""_cp852;

TEST(Cp852LiteralTest, GivesTheBytesTheSystemsConverterGives) {
  testing_support::IconvConverter to_cp852("CP852", "UTF-8");
  ASSERT_TRUE(to_cp852.ok());
  constexpr auto kText = "wybrałeś Wciśnij ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ ╔═╗║╚╝ 0123 [ ]"_cp852;
  EXPECT_EQ(std::string(kText),
            to_cp852.Convert("wybrałeś Wciśnij ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ ╔═╗║╚╝ 0123 [ ]"));
}

}  // namespace
}  // namespace screen_test
