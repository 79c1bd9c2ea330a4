#include "platform/dos/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {
namespace {

ParsedCommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, DefaultsWireCom1AndCom2ToTheDevicesTheHelpNames) {
  const auto parsed = Parse({});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->com[0].kind, LineKind::kDevice);
  EXPECT_EQ(parsed.options->com[0].device, kDefaultCom1Device);
  EXPECT_FALSE(parsed.options->com[0].given);
  EXPECT_EQ(parsed.options->com[1].device, kDefaultCom2Device);
  const std::string help = UsageText();
  EXPECT_NE(help.find("COM1 defaults to " + std::string(kDefaultCom1Device)), std::string::npos);
  EXPECT_NE(help.find("COM2 to " + std::string(kDefaultCom2Device)), std::string::npos);
  EXPECT_EQ(parsed.options->com[2].kind, LineKind::kNone);
  EXPECT_EQ(parsed.options->com[3].kind, LineKind::kNone);
}

TEST(CommandLine, PlatformOptionsAreTakenOutAndTheRestReachesTheProgramInOrder) {
  const auto parsed = Parse({"--com2=/dev/pts/7", "-2", "--com1=loopback", "extra"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->program_arguments, (std::vector<std::string>{"-2", "extra"}));
  EXPECT_EQ(parsed.options->com[0].kind, LineKind::kLoopback);
  EXPECT_TRUE(parsed.options->com[0].given);
  EXPECT_EQ(parsed.options->com[1].kind, LineKind::kDevice);
  EXPECT_EQ(parsed.options->com[1].device, "/dev/pts/7");
}

TEST(CommandLine, LineKinds) {
  const struct {
    std::string option;
    LineKind kind;
    std::string device;
  } cases[] = {
      {"--com3=loopback", LineKind::kLoopback, ""},
      {"--com3=none", LineKind::kNone, ""},
      {"--com3=/dev/ttyUSB0", LineKind::kDevice, "/dev/ttyUSB0"},
      {"--com3=./relative", LineKind::kDevice, "./relative"},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse({c.option});
    ASSERT_TRUE(parsed.options) << c.option;
    EXPECT_EQ(parsed.options->com[2].kind, c.kind) << c.option;
    EXPECT_EQ(parsed.options->com[2].device, c.device) << c.option;
  }
}

TEST(CommandLine, RemoteLinesAreParsedAtOnce) {
  const auto parsed = Parse({"--com1=rfc2217://lab:7704", "--com2=tcp://[::1]:7703"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->com[0].kind, LineKind::kRemote);
  EXPECT_EQ(parsed.options->com[0].remote, (line::RemoteName{line::RemoteName::Protocol::kRfc2217,
                                                             "lab", 7704, "rfc2217://lab:7704"}));
  EXPECT_EQ(parsed.options->com[1].kind, LineKind::kRemote);
  EXPECT_EQ(parsed.options->com[1].remote.protocol, line::RemoteName::Protocol::kRawTcp);
  EXPECT_EQ(parsed.options->com[1].remote.host, "::1");
}

TEST(CommandLine, BadRemoteNameIsRefusedBeforeAnythingIsOpened) {
  const auto parsed = Parse({"--com1=rfc2217://lab"});
  EXPECT_FALSE(parsed.options);
  EXPECT_EQ(parsed.error,
            "rfc2217://lab names no port; write it as rfc2217://HOST:PORT or tcp://HOST:PORT.");
  EXPECT_FALSE(Parse({"--com1=telnet://lab:23"}).options);
}

TEST(CommandLine, FlagsAreRecognised) {
  const auto parsed = Parse({"--help", "--version", "--list"});
  ASSERT_TRUE(parsed.options);
  EXPECT_TRUE(parsed.options->help);
  EXPECT_TRUE(parsed.options->version);
  EXPECT_TRUE(parsed.options->list);
}

TEST(CommandLine, BadOptionsAreRefusedWithOneSentence) {
  for (const std::string option :
       {"--bogus", "--com5=loopback", "--com1", "--com1=", "--com0=none", "--comX=none"}) {
    const auto parsed = Parse({option});
    EXPECT_FALSE(parsed.options) << option;
    EXPECT_FALSE(parsed.error.empty()) << option;
    EXPECT_EQ(parsed.error.back(), '.') << option;
  }
}

TEST(CommandLine, DoubleDashHandsEverythingAfterItToTheProgram) {
  const auto parsed = Parse({"--", "--com1=loopback", "-2"});
  ASSERT_TRUE(parsed.options);
  EXPECT_FALSE(parsed.options->com[0].given);
  EXPECT_EQ(parsed.options->program_arguments, (std::vector<std::string>{"--com1=loopback", "-2"}));
}

TEST(CommandLine, SingleDashArgumentsBelongToTheProgram) {
  const auto parsed = Parse({"-3", "-h", "2"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->program_arguments, (std::vector<std::string>{"-3", "-h", "2"}));
}

TEST(CommandLine, ThePortTheProgramDrivesFollowsItsFirstArgument) {
  const struct {
    std::vector<std::string> arguments;
    int port;
  } cases[] = {
      {{}, 1}, {{"-1"}, 1}, {{"-2"}, 2}, {{"-3"}, 1}, {{"2"}, 1}, {{"-1", "-2"}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ComPortOfProgram(c.arguments), c.port);
}

}  // namespace
}  // namespace dos
