// What the program tells the machine about itself: the port its arguments choose (the rule
// StartUp follows), and a usage text that names the program and the machine's defaults.

#include "app/description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "app/start_up.h"
#include "platform/dos/command_line.h"

namespace app {
namespace {

TEST(Description, ThePortTheProgramDrivesFollowsItsFirstArgumentOnly) {
  const dos::ProgramDescription description = Description();
  const struct {
    std::vector<std::string> arguments;
    int port;
  } cases[] = {
      {{}, 1}, {{"-1"}, 1}, {{"-2"}, 2}, {{"-3"}, 1}, {{"2"}, 1}, {{"-1", "-2"}, 1}, {{""}, 1},
  };
  for (const auto& c : cases) {
    const std::string first = c.arguments.empty() ? "" : c.arguments.front();
    EXPECT_EQ(description.com_port(c.arguments), c.port) << "first argument \"" << first << "\"";
    EXPECT_EQ(PortChosenBy(first), c.port) << "StartUp's rule for \"" << first << "\"";
  }
}

TEST(Description, TheUsageIsThatOfTheProgramByItsNameAndNamesTheDefaultDevices) {
  const dos::ProgramDescription description = Description();
  EXPECT_EQ(description.name, "prostokat");
  EXPECT_TRUE(description.usage.starts_with("Usage: " + std::string(description.name) + " "));
  EXPECT_NE(description.usage.find("COM1 defaults to " + std::string(dos::kDefaultCom1Device)),
            std::string::npos);
  EXPECT_NE(description.usage.find("COM2 to " + std::string(dos::kDefaultCom2Device)),
            std::string::npos);
  EXPECT_EQ(description.entry, ProgramMain);
}

}  // namespace
}  // namespace app
