#include "platform/dos/start/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {
namespace {

platform::Result<PlatformOptions> Parse(std::vector<std::string> arguments) {
  return ParseCommandLine(arguments);
}

// A refusal as the program called prostokat tells it.
std::string Told(const platform::Result<PlatformOptions>& parsed) {
  return platform::Sentence(parsed.Refused(), "prostokat");
}

TEST(CommandLine, DefaultsWireCom1AndCom2ToThePcsFirstTwoSerialPorts) {
  const auto parsed = Parse({});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->com[0].kind, LineKind::kDevice);
  EXPECT_EQ(parsed->com[0].device, kDefaultCom1Device);
  EXPECT_FALSE(parsed->com[0].given);
  EXPECT_EQ(parsed->com[1].device, kDefaultCom2Device);
  EXPECT_EQ(parsed->com[2].kind, LineKind::kNone);
  EXPECT_EQ(parsed->com[3].kind, LineKind::kNone);
}

TEST(CommandLine, PlatformOptionsAreTakenOutAndTheRestReachesTheProgramInOrder) {
  const auto parsed = Parse({"--com2=/dev/pts/7", "-2", "--com1=loopback", "extra"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->program_arguments, (std::vector<std::string>{"-2", "extra"}));
  EXPECT_EQ(parsed->com[0].kind, LineKind::kLoopback);
  EXPECT_TRUE(parsed->com[0].given);
  EXPECT_EQ(parsed->com[1].kind, LineKind::kDevice);
  EXPECT_EQ(parsed->com[1].device, "/dev/pts/7");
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
    ASSERT_TRUE(parsed) << c.option;
    EXPECT_EQ(parsed->com[2].kind, c.kind) << c.option;
    EXPECT_EQ(parsed->com[2].device, c.device) << c.option;
  }
}

TEST(CommandLine, RemoteLinesAreParsedAtOnce) {
  const auto parsed = Parse({"--com1=rfc2217://lab:7704", "--com2=tcp://[::1]:7703"});
  ASSERT_TRUE(parsed) << parsed.Why();
  EXPECT_EQ(parsed->com[0].kind, LineKind::kRemote);
  EXPECT_EQ(parsed->com[0].remote, (line::RemoteName{line::RemoteName::Protocol::kRfc2217, "lab",
                                                     7704, "rfc2217://lab:7704"}));
  EXPECT_EQ(parsed->com[1].kind, LineKind::kRemote);
  EXPECT_EQ(parsed->com[1].remote.protocol, line::RemoteName::Protocol::kRawTcp);
  EXPECT_EQ(parsed->com[1].remote.host, "::1");
}

TEST(CommandLine, BadRemoteNameIsRefusedBeforeAnythingIsOpened) {
  const auto parsed = Parse({"--com1=rfc2217://lab"});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.Why(),
            "rfc2217://lab names no port; write it as rfc2217://HOST:PORT or tcp://HOST:PORT.");
  EXPECT_FALSE(Parse({"--com1=telnet://lab:23"}));
}

TEST(CommandLine, FlagsAreRecognised) {
  const auto parsed = Parse({"--help", "--version", "--list"});
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->help);
  EXPECT_TRUE(parsed->version);
  EXPECT_TRUE(parsed->list);
}

TEST(CommandLine, ListPrintsTheTableJsonOrThePathsInAnyOrderOfItsOptions) {
  const struct {
    std::vector<std::string> arguments;
    ListForm form;
  } cases[] = {
      {{"--list"}, ListForm::kTable},
      {{"--list", "--json"}, ListForm::kJson},
      {{"--paths", "--list"}, ListForm::kPaths},
      {{"--json", "--list", "--json"}, ListForm::kJson},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.arguments);
    ASSERT_TRUE(parsed) << c.arguments.front() << ": " << parsed.Why();
    EXPECT_TRUE(parsed->list);
    EXPECT_EQ(parsed->list_form, c.form) << c.arguments.front();
  }
}

TEST(CommandLine, JsonAndPathsGoOnlyWithListAndNotTogether) {
  const struct {
    std::vector<std::string> arguments;
    std::string why;
  } cases[] = {
      {{"--json"}, "option --json goes with --list; see prostokat --help."},
      {{"--paths", "--com1=loopback"}, "option --paths goes with --list; see prostokat --help."},
      {{"--list", "--json", "--paths"},
       "--list prints --json or --paths, not both; see prostokat --help."},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.arguments);
    ASSERT_FALSE(parsed) << c.arguments.front();
    EXPECT_EQ(Told(parsed), c.why);
  }
  const auto after_double_dash = Parse({"--", "--list", "--json"});
  ASSERT_TRUE(after_double_dash) << after_double_dash.Why();
  EXPECT_EQ(after_double_dash->program_arguments, (std::vector<std::string>{"--list", "--json"}));
  // A program with options of its own (the check) has a --json of its own.
  const std::vector<std::string> check = {"--json", "loopback"};
  const auto own = ParseCommandLine(check, ProgramOptions::kOwn);
  ASSERT_TRUE(own) << own.Why();
  EXPECT_EQ(own->program_arguments, (std::vector<std::string>{"--json", "loopback"}));
}

TEST(CommandLine, BadOptionsAreRefusedWithOneSentence) {
  for (const std::string option :
       {"--bogus", "--com5=loopback", "--com1", "--com1=", "--com0=none", "--comX=none"}) {
    const auto parsed = Parse({option});
    ASSERT_FALSE(parsed) << option;
    ASSERT_FALSE(Told(parsed).empty()) << option;
    EXPECT_EQ(Told(parsed).back(), '.') << option;
  }
}

TEST(CommandLine, APortGivenTwiceIsRefusedWhateverTheLinesAre) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--com1=loopback", "--com1=none"},
           {"--com2=/dev/ttyUSB0", "--com2=/dev/ttyUSB0"},
           {"--com3=loopback", "none", "--com3=tcp://lab:7703"}}) {
    const auto parsed = Parse(arguments);
    ASSERT_FALSE(parsed) << arguments[1];
    EXPECT_NE(parsed.Why().find(" is given twice; give each port one line."), std::string::npos)
        << parsed.Why();
  }
  EXPECT_EQ(Parse({"--com1=loopback", "--com1=none"}).Why(),
            "option --com1= is given twice; give each port one line.");
}

TEST(CommandLine, AnUnknownOptionPointsToTheHelpOfTheProgramByItsOwnName) {
  const auto parsed = Parse({"--bogus"});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(platform::Sentence(parsed.Refused(), "kwadrat"),
            "unknown option --bogus; see kwadrat --help.");
}

TEST(CommandLine, DoubleDashHandsEverythingAfterItToTheProgram) {
  const auto parsed = Parse({"--", "--com1=loopback", "-2"});
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->com[0].given);
  EXPECT_EQ(parsed->program_arguments, (std::vector<std::string>{"--com1=loopback", "-2"}));
}

TEST(CommandLine, SingleDashArgumentsBelongToTheProgram) {
  const auto parsed = Parse({"-3", "-h", "2"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->program_arguments, (std::vector<std::string>{"-3", "-h", "2"}));
}

TEST(CommandLine, AProgramWithOptionsOfItsOwnGetsEveryWordThatIsNoPlatformOption) {
  const std::vector<std::string> arguments = {
      "--json", "--com3=loopback", "--passes=5", "/dev/ttyUSB0", "--", "--odd"};
  const auto parsed = ParseCommandLine(arguments, ProgramOptions::kOwn);
  ASSERT_TRUE(parsed) << parsed.Why();
  EXPECT_EQ(parsed->com[2].kind, LineKind::kLoopback);
  EXPECT_TRUE(parsed->com[2].given);
  EXPECT_EQ(parsed->program_arguments,
            (std::vector<std::string>{"--json", "--passes=5", "/dev/ttyUSB0", "--", "--odd"}));
  EXPECT_FALSE(Parse({"--passes=5"})) << "an option no program of its own reads";
}

}  // namespace
}  // namespace dos
