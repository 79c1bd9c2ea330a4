// The binary's usage: it names the program and the machine's defaults, and the line check beside
// the screen program.

#include "main/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/start/command_line.h"

namespace binary {
namespace {

TEST(Usage, NamesTheProgramAndTheDefaultDevicesAndTheCheck) {
  const std::string usage = UsageText();
  EXPECT_TRUE(usage.starts_with("Usage: prostokat ")) << usage;
  EXPECT_NE(usage.find("COM1 defaults to " + std::string(dos::kDefaultCom1Device)),
            std::string::npos);
  EXPECT_NE(usage.find("COM2 to " + std::string(dos::kDefaultCom2Device)), std::string::npos);
  EXPECT_NE(usage.find("prostokat --check "), std::string::npos);
}

}  // namespace
}  // namespace binary
