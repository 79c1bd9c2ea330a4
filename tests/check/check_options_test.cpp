#include "check/check_options.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace check {
namespace {

using dos::LineKind;

std::array<dos::LineChoice, 4> NoComLines() { return {}; }

platform::Result<CheckOptions> Parse(std::vector<std::string> arguments,
                                     std::array<dos::LineChoice, 4> com = NoComLines()) {
  return ParseCheckOptions(arguments, com);
}

TEST(CheckOptions, OneSecondOfPassesUnlessTold) {
  const auto options = Parse({"loopback"});
  ASSERT_TRUE(options) << options.Why();
  EXPECT_EQ(options->passes, 100u);
  EXPECT_FALSE(options->json);
}

TEST(CheckOptions, TheLengthInPassesOrInSeconds) {
  const struct {
    const char* option;
    std::uint64_t passes;
  } cases[] = {
      {"--passes=1", 1},        {"--passes=250", 250}, {"--passes=0", 0},  // 0: until interrupted
      {"--seconds=2", 200},     {"--seconds=0.5", 50}, {"--seconds=0.001", 1},
      {"--seconds=1.234", 124}, {"--seconds=0.07", 7}, {"--passes=007", 7},
  };
  for (const auto& c : cases) {
    const auto options = Parse({c.option, "none"});
    ASSERT_TRUE(options) << c.option << ": " << options.Why();
    EXPECT_EQ(options->passes, c.passes) << c.option;
  }
}

// The stream runs as long as the probe where --seconds says how long, and 5 s otherwise; the
// qualification's options reach the run whichever way round they come with the others.
TEST(CheckOptions, TheQualificationsOptionsAndTheStreamsLength) {
  const struct {
    std::vector<std::string> arguments;
    std::chrono::nanoseconds stream_length;
  } cases[] = {
      {{"none"}, std::chrono::seconds(5)},
      {{"--passes=20", "none"}, std::chrono::seconds(5)},
      {{"--seconds=0.25", "none"}, std::chrono::milliseconds(250)},
      {{"--seconds=12", "none"}, std::chrono::seconds(12)},
  };
  for (const auto& c : cases) {
    const auto options = Parse(c.arguments);
    ASSERT_TRUE(options) << options.Why();
    EXPECT_EQ(options->stream_length, c.stream_length) << c.arguments[0];
  }
  const auto options =
      Parse({"--format=7E2", "loopback", "--speed=115200", "--json", "--test=stream,wiring",
             "--pattern=bytes", "--expect-wiring=RTS:CTS"});
  ASSERT_TRUE(options) << options.Why();
  const qualify::QualifyOptions& asked = options->qualify;
  EXPECT_EQ(asked.format, (qualify::LineFormat{.bits_per_second = 115200,
                                               .data_bits = 7,
                                               .parity = qualify::Parity::kEven,
                                               .stop_bits = 2}));
  EXPECT_EQ(asked.tests,
            (qualify::TestList{qualify::LineTest::kStream, qualify::LineTest::kWiring}));
  EXPECT_EQ(asked.pattern, qualify::Pattern::kBytes);
  ASSERT_TRUE(asked.expected_wiring);
  EXPECT_EQ(asked.expected_wiring->rts, qualify::InputSet{qualify::Input::kCts});
  EXPECT_TRUE(options->json);
  ASSERT_EQ(options->lines.size(), 1u);

  const auto refused = Parse({"--expect-wiring=none", "loopback"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Why(), "option --expect-wiring needs the wiring test: add wiring to --test.");
}

TEST(CheckOptions, ComLinesComeFirstInPortOrderThenTheOthersAsGiven) {
  std::array<dos::LineChoice, 4> com{};
  com[2] = dos::ParseLine("/dev/pts/9").Value();
  com[0] = dos::ParseLine("loopback").Value();
  com[1] = {LineKind::kDevice,
            std::string(dos::kDefaultCom2Device),
            {},
            false};  // a default, not named: not checked
  const auto options = Parse({"/dev/ttyUSB1", "--json", "none", "/dev/ttyUSB0"}, com);
  ASSERT_TRUE(options) << options.Why();
  EXPECT_TRUE(options->json);
  std::vector<std::string> names;
  std::vector<int> ports;
  for (const CheckLine& line : options->lines) {
    names.push_back(line.name);
    ports.push_back(line.com);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"loopback", "/dev/pts/9", "/dev/ttyUSB1", "none",
                                             "/dev/ttyUSB0"}));
  EXPECT_EQ(ports, (std::vector<int>{1, 3, 0, 0, 0}));
  EXPECT_EQ(options->lines[0].choice.kind, LineKind::kLoopback);
  EXPECT_EQ(options->lines[3].choice.kind, LineKind::kNone);
  EXPECT_EQ(options->lines[4].choice.device, "/dev/ttyUSB0");
}

TEST(CheckOptions, AfterADoubleDashEveryWordIsALine) {
  const auto options = Parse({"--", "-odd-name", "--json"});
  ASSERT_TRUE(options) << options.Why();
  ASSERT_EQ(options->lines.size(), 2u);
  EXPECT_EQ(options->lines[0].name, "-odd-name");
  EXPECT_EQ(options->lines[1].name, "--json");
  EXPECT_FALSE(options->json);
}

TEST(CheckOptions, RefusesWithOneSentenceNamingWhatIsWrong) {
  std::array<dos::LineChoice, 4> com_loopback{};
  com_loopback[1] = dos::ParseLine("loopback").Value();
  const struct {
    std::vector<std::string> arguments;
    std::array<dos::LineChoice, 4> com;
    const char* named;
  } cases[] = {
      {{"--bogus", "loopback"}, NoComLines(), "unknown option --bogus"},
      {{"-2", "loopback"}, NoComLines(), "unknown option -2"},
      {{"/dev/ttyUSB0", "loopback", "/dev/ttyUSB0"}, NoComLines(), "/dev/ttyUSB0 is named twice"},
      {{"loopback"}, com_loopback, "loopback is named twice"},
      {{"none", "none"}, NoComLines(), "none is named twice"},
      {{"--passes=-1", "loopback"}, NoComLines(), "not -1"},
      {{"--passes=abc", "loopback"}, NoComLines(), "--passes"},
      {{"--passes=", "loopback"}, NoComLines(), "--passes"},
      {{"--passes=1.5", "loopback"}, NoComLines(), "--passes"},
      {{"--passes=99999999999999999999", "loopback"}, NoComLines(), "--passes"},
      {{"--seconds=abc", "loopback"}, NoComLines(), "not abc"},
      {{"--seconds=0", "loopback"}, NoComLines(), "above 0"},
      {{"--seconds=-1", "loopback"}, NoComLines(), "--seconds"},
      {{"--seconds=1e3", "loopback"}, NoComLines(), "--seconds"},
      {{"--seconds=nan", "loopback"}, NoComLines(), "--seconds"},
      {{"--passes=5", "--seconds=1", "loopback"}, NoComLines(), "once"},
      {{"--passes=5", "--passes=6", "loopback"}, NoComLines(), "once"},
      {{"--every=0.05", "loopback"}, NoComLines(), "from 0.1 to 10000000000"},
      {{"--every=0", "loopback"}, NoComLines(), "--every needs a decimal number of seconds"},
      {{"--every=", "loopback"}, NoComLines(), "--every"},
      {{"--every=1e3", "loopback"}, NoComLines(), "not 1e3"},
      {{"--every=10000000001", "loopback"}, NoComLines(), "--every"},
      {{"--every=5", "--every=5", "loopback"}, NoComLines(), "give --every once"},
      {{"--junit=", "loopback"}, NoComLines(), "--junit needs the path of a file"},
      {{"--html=a.html", "--html=b.html", "loopback"}, NoComLines(), "give --html once"},
      {{"--junit=out", "--html=out", "loopback"}, NoComLines(), "two different files"},
      {{"--json"}, NoComLines(), "needs a line"},
      {{}, NoComLines(), "needs a line"},
      {{""}, NoComLines(), "empty"},
  };
  for (const auto& c : cases) {
    const auto options = Parse(c.arguments, c.com);
    ASSERT_FALSE(options) << testing::PrintToString(c.arguments);
    const std::string why = platform::Sentence(options.Refused(), "prostokat");
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
    EXPECT_TRUE(why.ends_with(".")) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

// What the length may be is said in full, whichever way the value is wrong: a user told only
// "above 0" about 1e9 would not know what to write instead.
TEST(CheckOptions, ARefusedLengthIsToldItsFormAndItsLimits) {
  const std::string passes =
      "option --passes needs a whole number of passes from 0 to 1000000000000 (0 runs until "
      "interrupted), not ";
  const std::string seconds =
      "option --seconds needs a decimal number of seconds above 0 and at most 10000000000, such "
      "as 5 or 0.5, not ";
  const struct {
    std::string option;
    std::string sentence;
  } cases[] = {
      {"--passes=9223372036854775807", passes + "9223372036854775807."},
      {"--passes=1000000000001", passes + "1000000000001."},
      {"--passes=-1", passes + "-1."},
      {"--seconds=1e9", seconds + "1e9."},
      {"--seconds=10000000001", seconds + "10000000001."},
      {"--seconds=0", seconds + "0."},
      {"--seconds=",
       "option --seconds needs a decimal number of seconds above 0 and at most "
       "10000000000, such as 5 or 0.5."},
  };
  for (const auto& c : cases) {
    const auto options = Parse({c.option, "none"});
    ASSERT_FALSE(options) << c.option;
    EXPECT_EQ(options.Why(), c.sentence);
  }
  const auto longest = Parse({"--passes=1000000000000", "none"});
  ASSERT_TRUE(longest) << longest.Why();
  EXPECT_EQ(longest->passes, 1'000'000'000'000u);
  const auto longest_in_seconds = Parse({"--seconds=10000000000", "none"});
  ASSERT_TRUE(longest_in_seconds) << longest_in_seconds.Why();
  EXPECT_EQ(longest_in_seconds->passes, 1'000'000'000'000u);
}

// The threads are a whole number from 1 to kMostThreads; the sentence gives the range whatever
// was wrong with the value, and a second --threads is refused rather than one of them taken.
TEST(CheckOptions, TheThreadsAreAWholeNumberInTheirRangeGivenOnce) {
  const std::string range = "option --threads needs a whole number of threads from 1 to " +
                            std::to_string(kMostThreads);
  const struct {
    std::vector<std::string> arguments;
    std::string sentence;
  } refused[] = {
      {{"--threads=0"}, range + ", not 0."},
      {{"--threads=" + std::to_string(kMostThreads + 1)},
       range + ", not " + std::to_string(kMostThreads + 1) + "."},
      {{"--threads=99999999999999999999999"}, range + ", not 99999999999999999999999."},
      {{"--threads=-4"}, range + ", not -4."},
      {{"--threads=four"}, range + ", not four."},
      {{"--threads=2.5"}, range + ", not 2.5."},
      {{"--threads=4x"}, range + ", not 4x."},
      {{"--threads="}, range + "."},
      {{"--threads=2", "--threads=2"}, "give --threads once."},
  };
  for (const auto& c : refused) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("none");
    const auto options = Parse(arguments);
    ASSERT_FALSE(options) << testing::PrintToString(c.arguments);
    EXPECT_EQ(options.Why(), c.sentence);
  }
  EXPECT_FALSE(Parse({"none"})->threads) << "the run's own choice";
  for (const std::size_t threads : {std::size_t{1}, std::size_t{7}, kMostThreads}) {
    const auto options = Parse({"--threads=" + std::to_string(threads), "none"});
    ASSERT_TRUE(options) << options.Why();
    EXPECT_EQ(options->threads, threads);
  }
}

TEST(CheckOptions, IntervalsInSecondsAndTheReportFilesPaths) {
  const auto none = Parse({"loopback"});
  ASSERT_TRUE(none) << none.Why();
  EXPECT_FALSE(none->every);
  EXPECT_EQ(none->junit, "");
  EXPECT_EQ(none->html, "");
  const struct {
    const char* option;
    std::chrono::milliseconds every;
  } cases[] = {{"--every=60", std::chrono::minutes(1)},
               {"--every=0.5", std::chrono::milliseconds(500)},
               {"--every=0.1", std::chrono::milliseconds(100)},
               {"--every=10000000000", std::chrono::seconds(10'000'000'000)}};
  for (const auto& c : cases) {
    const auto options = Parse({c.option, "none"});
    ASSERT_TRUE(options) << c.option << ": " << options.Why();
    EXPECT_EQ(options->every, c.every) << c.option;
  }
  const auto files = Parse({"--junit=out/check.xml", "none", "--html=/srv/lab/check.html"});
  ASSERT_TRUE(files) << files.Why();
  EXPECT_EQ(files->junit, "out/check.xml");
  EXPECT_EQ(files->html, "/srv/lab/check.html");
  EXPECT_EQ(files->lines.size(), 1u);
}

// One pty by its node, by a link in a directory of the test's own, and by a path spelled
// otherwise; a second pty is another device.
TEST(CheckOptions, TwoNamesOfOneDeviceAreRefusedNamingBoth) {
  const testing_support::PtyPair pty;
  const testing_support::PtyPair other;
  const testing_support::TempDir dir;
  const std::string node = pty.SlavePath();
  const std::string link = dir.Link("ttyUSB0", node).string();
  const std::string respelled = "/dev//pts/" + node.substr(std::string("/dev/pts/").size());
  std::array<dos::LineChoice, 4> com_node{};
  com_node[0] = dos::ParseLine(node).Value();
  const struct {
    std::vector<std::string> arguments;
    std::array<dos::LineChoice, 4> com;
    std::string named;
  } cases[] = {
      {{node, link}, NoComLines(), "lines " + node + " and " + link + " name the same device"},
      {{link, "loopback", node}, NoComLines(), "lines " + link + " and " + node},
      {{node, respelled}, NoComLines(), "lines " + node + " and " + respelled},
      {{link}, com_node, "lines " + node + " and " + link},
  };
  for (const auto& c : cases) {
    const auto options = Parse(c.arguments, c.com);
    ASSERT_FALSE(options) << testing::PrintToString(c.arguments);
    EXPECT_NE(options.Why().find(c.named), std::string::npos) << options.Why();
    EXPECT_TRUE(options.Why().ends_with("; name each device once.")) << options.Why();
  }
  const auto distinct = Parse({node, other.SlavePath(), "/nonexistent/a", "/nonexistent/b"});
  EXPECT_TRUE(distinct) << distinct.Why();
}

}  // namespace
}  // namespace check
