// The line check run as the real binary with no terminal at all (standard input from /dev/null,
// standard output and error into pipes), on ptys whose far end the test holds, the loopback
// plug and no line. The JSON report is read with a real parser.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/check_report.h"
#include "tests/support/device_link.h"
#include "tests/support/direct_run.h"
#include "tests/support/far_end.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ParseReport;
using testing_support::RunCheck;
using namespace std::chrono_literals;
using testing_support::DirectRun;
using testing_support::FarEnd;
using testing_support::RunProstokatDirectly;
using testing_support::Stdio;

std::uint64_t Count(const nlohmann::json& line, const char* verdict) {
  return line.at(verdict).get<std::uint64_t>();
}

struct VerdictCase {
  const char* name;
  std::optional<FarEnd::Mode> far_end;  // nullopt: the line is `line` itself
  const char* line;
  const char* verdict;
  // The plug and the silent ends give their verdict in every pass whatever the machine's load;
  // a far end that answers does in every pass it is scheduled in time for.
  bool every_pass;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class CheckVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(CheckVerdict, EachKindOfLineGetsItsVerdictAndTheExitCodeFollows) {
  const VerdictCase& c = GetParam();
  std::optional<FarEnd> far_end;
  if (c.far_end) far_end.emplace(*c.far_end);
  const std::string name = far_end ? far_end->DevicePath() : c.line;
  const DirectRun run = RunCheck({"--passes=30", "--json", name});

  EXPECT_EQ(run.standard_error, "") << "no terminal, no status line";
  const auto report = ParseReport(run.standard_output);
  ASSERT_EQ(report.size(), 1u) << run.standard_output;
  const nlohmann::json& line = report[0];
  EXPECT_EQ(line.at("line"), name);
  EXPECT_EQ(line.at("passes"), 30);
  EXPECT_EQ(line.at("interrupted"), false);
  const std::uint64_t own = Count(line, c.verdict);
  const std::uint64_t late = std::string(c.verdict) == "short" ? 0 : Count(line, "short");
  EXPECT_EQ(own + late, 30u) << line.dump();
  EXPECT_GE(own, c.every_pass ? 30u : 1u) << line.dump();
  EXPECT_EQ(run.exit_status, Count(line, "sending") == 30 ? 0 : 1) << line.dump();
  if (c.every_pass) {
    EXPECT_EQ(run.exit_status, std::string(c.verdict) == "sending" ? 0 : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckVerdict,
    testing::Values(VerdictCase{"EchoingPty", FarEnd::Mode::kEcho, "", "sending", false},
                    VerdictCase{"SilentPty", FarEnd::Mode::kSilent, "", "short", true},
                    VerdictCase{"ZerosPty", FarEnd::Mode::kZeros, "", "failure", false},
                    VerdictCase{"Loopback", std::nullopt, "loopback", "sending", true},
                    VerdictCase{"None", std::nullopt, "none", "short", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Check, SeveralLinesAtOnceReportInTheOrderNamedAndOneFailingLineMakesItOne) {
  FarEnd echo(FarEnd::Mode::kEcho);
  FarEnd silent(FarEnd::Mode::kSilent);
  FarEnd zeros(FarEnd::Mode::kZeros);
  const DirectRun run = RunCheck({"--json", "--passes=40", "--com2=loopback", echo.DevicePath(),
                                  silent.DevicePath(), zeros.DevicePath(), "none"});
  EXPECT_EQ(run.exit_status, 1);
  const auto report = ParseReport(run.standard_output);
  ASSERT_EQ(report.size(), 5u) << run.standard_output;
  const std::vector<std::string> names = {"loopback", echo.DevicePath(), silent.DevicePath(),
                                          zeros.DevicePath(), "none"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(report[i].at("line"), names[i]);
    EXPECT_EQ(report[i].at("passes"), 40);
  }
  EXPECT_EQ(report[0].at("com"), 2);
  EXPECT_TRUE(report[1].at("com").is_null());
  EXPECT_EQ(Count(report[0], "sending"), 40u);
  EXPECT_GE(Count(report[1], "sending"), 1u);
  EXPECT_EQ(Count(report[2], "short"), 40u);
  EXPECT_GE(Count(report[3], "failure"), 1u);
  EXPECT_EQ(Count(report[4], "short"), 40u);
  // Every line was probed once a pass, side by side.
  EXPECT_TRUE(silent.WaitForReceived(40, 5s));
  EXPECT_EQ(silent.Received(), std::string(40, '\x55'));
}

TEST(Check, TheJsonReportHasEveryDocumentedField) {
  const DirectRun run = RunCheck({"--json", "--passes=10", "loopback", "none"});
  const auto report = ParseReport(run.standard_output);
  ASSERT_EQ(report.size(), 2u) << run.standard_output;
  const nlohmann::json& loopback = report[0];
  for (const char* field :
       {"line", "com", "passes", "interrupted", "sending", "short", "failure", "first_verdict",
        "changed_at_pass", "changed_to", "answers", "lost", "round_trip_ms", "modem",
        "explanation"}) {
    EXPECT_TRUE(loopback.contains(field)) << field;
  }
  EXPECT_EQ(loopback.at("first_verdict"), "sending");
  EXPECT_EQ(loopback.at("answers"), 10);
  EXPECT_EQ(loopback.at("lost"), 0);
  EXPECT_EQ(report[1].at("lost"), 10) << "no line answers nothing";
  const nlohmann::json& trip = loopback.at("round_trip_ms");
  // The plug's wire time at 9600 8N1: ten bit times.
  for (const char* figure : {"median", "p99", "max"}) {
    EXPECT_NEAR(trip.at(figure).get<double>(), 1.042, 0.01) << figure;
  }
  EXPECT_EQ(loopback.at("modem"),
            nlohmann::json::parse(R"({"cts":true,"dsr":true,"dcd":true,"ri":false})"));
  const nlohmann::json& none = report[1];
  EXPECT_EQ(none.at("first_verdict"), "short");
  EXPECT_TRUE(none.at("round_trip_ms").is_null());
  EXPECT_TRUE(none.at("modem").is_null());
  EXPECT_TRUE(none.at("explanation").is_null());
}

TEST(Check, TheTextReportIsOneBlockPerLine) {
  FarEnd echo(FarEnd::Mode::kEcho);
  const DirectRun run = RunCheck({"--passes=10", "--com1=loopback", echo.DevicePath()});
  EXPECT_TRUE(
      run.standard_output.starts_with("loopback (COM1)\n"
                                      "  passes      10: Sending 10, Short 0, Failure 0\n"
                                      "  verdict     Sending from pass 1, unchanged\n"
                                      "  round trip  median 1.04"))
      << run.standard_output;
  EXPECT_NE(run.standard_output.find("\n\n" + echo.DevicePath() + "\n  passes      10: "),
            std::string::npos)
      << run.standard_output;
  EXPECT_NE(run.standard_output.find("  modem       not reported\n"), std::string::npos)
      << "a pty has no modem lines";
}

TEST(Check, AFarEndThatStartsAnsweringAfterHalfASecondIsReportedAtThatPass) {
  FarEnd far_end(FarEnd::Mode::kSilent);
  std::jthread wake_up([&] {
    if (!far_end.WaitForReceived(1, 30s)) return;
    // The first probe came at the check's start. Probe 51 goes out half a second later and
    // probe 50 10 ms sooner: answering from halfway between leaves no doubt which comes first.
    std::this_thread::sleep_until(far_end.ReceiveTimes().front() + 495ms);
    far_end.SetMode(FarEnd::Mode::kEcho);
  });
  const DirectRun run = RunCheck({"--json", "--passes=150", far_end.DevicePath()});
  wake_up.join();
  EXPECT_EQ(run.exit_status, 1);
  const auto report = ParseReport(run.standard_output);
  ASSERT_EQ(report.size(), 1u) << run.standard_output;
  const nlohmann::json& line = report[0];
  EXPECT_EQ(line.at("first_verdict"), "short");
  EXPECT_EQ(line.at("changed_to"), "sending");
  // Pass 51 on time; on a loaded machine a late pass shifts the check's grid later (the change
  // comes sooner) and a late far end answers later (it comes later), each by a pass per 10 ms.
  const auto changed_at = line.at("changed_at_pass").get<int>();
  EXPECT_GE(changed_at, 46) << line.dump();
  EXPECT_LE(changed_at, 60) << line.dump();
  EXPECT_GE(Count(line, "short"), 45u) << line.dump();
  // Its answers come within the pass: nothing is slow, unless a loaded machine held one back
  // long enough to make a Short pass of its own after the change.
  if (Count(line, "short") == static_cast<std::uint64_t>(changed_at - 1)) {
    EXPECT_TRUE(line.at("explanation").is_null()) << line.dump();
  }
}

TEST(Check, AnEchoFifteenMillisecondsLateIsSlowNotShort) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  far_end.SetAnswerDelay(15ms);
  const DirectRun run = RunCheck({"--json", "--passes=50", far_end.DevicePath()});
  EXPECT_EQ(run.exit_status, 1) << "the first pass has nothing back yet";
  const auto report = ParseReport(run.standard_output);
  ASSERT_EQ(report.size(), 1u) << run.standard_output;
  const nlohmann::json& line = report[0];
  EXPECT_EQ(line.at("first_verdict"), "short");
  EXPECT_GE(Count(line, "short"), 1u);
  // Each answer is timed from the probe it answers, not from the one before it.
  EXPECT_GE(line.at("round_trip_ms").at("median").get<double>(), 15.0) << line.dump();
  const std::string why = line.at("explanation").get<std::string>();
  EXPECT_TRUE(why.starts_with("Slow, not short:")) << why;
  // A pty has no latency timer: only a USB adapter's is named.
  EXPECT_EQ(why.find("latency_timer"), std::string::npos) << why;
}

struct LossCase {
  const char* name;
  testing_support::PtyRecorder::AnswerChoice choice;
  std::uint64_t dropped;  // of the 100 probes
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

std::uint64_t DroppedAtRandom(unsigned percent, unsigned seed) {
  std::uint64_t dropped = 0;
  for (std::size_t probe = 0; probe < 100; ++probe) {
    dropped += testing_support::LostAtRandom(probe, percent, seed);
  }
  return dropped;
}

class CheckLosingFarEnd : public testing::TestWithParam<LossCase> {};

// An echo within a fraction of a millisecond that drops some probes: each loss is its own
// probe's, and every answer is timed from the probe it answers, not from one before it.
// Each attempt runs beside an echo that loses nothing, checked at the same time, which gives
// the round trip this machine's load allows now.
struct LossAttempt {
  nlohmann::json line;
  nlohmann::json steady;
  std::optional<int> exit_status;
};

LossAttempt RunLossAttempt(const LossCase& c) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  far_end.SetAnswerChoice(c.choice);
  FarEnd steady_far_end(FarEnd::Mode::kEcho);
  auto steady = std::async(std::launch::async, [&] {
    return RunCheck({"--json", "--passes=100", steady_far_end.DevicePath()});
  });
  const DirectRun run = RunCheck({"--json", "--passes=100", far_end.DevicePath()});
  const DirectRun steady_run = steady.get();
  const auto report = ParseReport(run.standard_output);
  const auto steady_report = ParseReport(steady_run.standard_output);
  EXPECT_EQ(report.size(), 1u) << run.standard_output;
  EXPECT_EQ(steady_report.size(), 1u) << steady_run.standard_output;
  if (report.size() != 1 || steady_report.size() != 1) return {};
  LossAttempt attempt;
  attempt.line = report[0];
  attempt.steady = steady_report[0];
  attempt.exit_status = run.exit_status;
  return attempt;
}

TEST_P(CheckLosingFarEnd, EachLossIsALostProbeAndTheRoundTripsStayTheLines) {
  const LossCase& c = GetParam();
  // A loaded machine may hold an echo past its pass, and the check then rightly says the line
  // was slow. Where that was the first answer, a line that answers every other probe at once
  // even gives the very timings of one that answers a pass late: the case is tried again, with
  // new far ends, until a run meets no late answer.
  LossAttempt attempt;
  for (int tries = 0; tries < 4; ++tries) {
    attempt = RunLossAttempt(c);
    if (attempt.line.is_null()) return;
    if (attempt.line.at("explanation").is_null()) break;
  }
  const nlohmann::json& line = attempt.line;
  EXPECT_EQ(attempt.exit_status, 1);
  EXPECT_GE(line.at("lost").get<std::uint64_t>(), c.dropped) << line.dump();
  EXPECT_GE(Count(line, "short"), c.dropped) << line.dump();
  EXPECT_LE(line.at("answers").get<std::uint64_t>() + line.at("lost").get<std::uint64_t>(), 100u)
      << line.dump();
  // An answer paired with a probe before its own would be a pass (10 ms) or more later than the
  // steady echo's.
  const double steady_median = attempt.steady.at("round_trip_ms").at("median").get<double>();
  EXPECT_LT(line.at("round_trip_ms").at("median").get<double>(), steady_median + 5.0)
      << line.dump() << "\nbeside " << attempt.steady.dump();
  EXPECT_TRUE(line.at("explanation").is_null()) << line.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckLosingFarEnd,
    testing::Values(LossCase{"TheTenthDropped", testing_support::AllButThe(9), 1},
                    LossCase{"EveryOtherAnswered", testing_support::EveryOther(), 50},
                    LossCase{"OnePercentLost", testing_support::LosingAtRandom(1, 8),
                             DroppedAtRandom(1, 8)},
                    LossCase{"TenPercentLost", testing_support::LosingAtRandom(10, 5),
                             DroppedAtRandom(10, 5)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Check, AnEchoAHundredAndFiftyMillisecondsLateIsLateNotShortThenSending) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  far_end.SetAnswerDelay(150ms);
  const DirectRun run = RunCheck({"--json", "--passes=60", far_end.DevicePath()});
  EXPECT_EQ(run.exit_status, 1);
  const auto report = ParseReport(run.standard_output);
  ASSERT_EQ(report.size(), 1u) << run.standard_output;
  const nlohmann::json& line = report[0];
  EXPECT_GE(Count(line, "short"), 15u) << line.dump();
  // The histogram's figure for 150.1 ms lies within 0.8 % of it.
  EXPECT_GE(line.at("round_trip_ms").at("median").get<double>(), 148.0) << line.dump();
  const std::string why = line.at("explanation").is_string() ? line.at("explanation") : "";
  EXPECT_TRUE(why.starts_with("Slow, not short: ")) << line.dump();
}

// A line named by a link whose name would retitle the window and clear the screen.
TEST(Check, ALineNamedWithControlsIsShownWrittenOutAndTheJsonGivesTheNameBack) {
  FarEnd echo(FarEnd::Mode::kEcho);
  const testing_support::TempDir dir;
  const std::string name = dir.Link("tty\x1b]0;x\x07\x1b[2J", echo.DevicePath()).string();
  const std::string shown = dir.Path().string() + "/tty\\x1b]0;x\\x07\\x1b[2J";

  const DirectRun text = RunCheck({"--passes=5", name});
  EXPECT_TRUE(text.standard_output.starts_with(shown + "\n  passes      5: "))
      << text.standard_output;
  EXPECT_EQ(text.standard_output.find('\x1b'), std::string::npos) << text.standard_output;

  const DirectRun json = RunCheck({"--json", "--passes=5", name});
  EXPECT_EQ(json.standard_output.find('\x1b'), std::string::npos) << json.standard_output;
  const auto report = ParseReport(json.standard_output);
  ASSERT_EQ(report.size(), 1u) << json.standard_output;
  EXPECT_EQ(report[0].at("line"), name);
}

struct BadInput {
  const char* name;
  std::vector<std::string> arguments;
  std::string named;  // what the sentence must name
};

void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }

class CheckRefused : public testing::TestWithParam<BadInput> {};

// The sentence ends with its newline and holds no other control character: what the user
// gave is echoed written out.
bool OneSentence(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  return std::none_of(text.begin(), text.end() - 1, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

TEST_P(CheckRefused, OneSentenceOnStandardErrorAndExitCodeTwo) {
  const BadInput& bad = GetParam();
  const DirectRun run = RunCheck(bad.arguments);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(run.standard_error.starts_with("prostokat: ")) << run.standard_error;
  EXPECT_TRUE(OneSentence(run.standard_error)) << run.standard_error;
  EXPECT_NE(run.standard_error.find(bad.named), std::string::npos) << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckRefused,
    testing::Values(BadInput{"UnknownOption", {"--bogus", "loopback"}, "unknown option --bogus"},
                    BadInput{"LineNamedTwice", {"none", "loopback", "none"}, "none is named twice"},
                    BadInput{"ComLineNamedAgain", {"--com1=loopback", "loopback"}, "twice"},
                    BadInput{"ComPortGivenTwice",
                             {"--com1=loopback", "--com1=none"},
                             "option --com1= is given twice"},
                    BadInput{"NegativePasses", {"--passes=-1", "loopback"}, "--passes"},
                    BadInput{"SecondsNotANumber", {"--seconds=abc", "loopback"}, "--seconds"},
                    BadInput{"NoThreads", {"--threads=0", "loopback"}, "--threads"},
                    BadInput{"TooManyThreads", {"--threads=1025", "loopback"}, "not 1025"},
                    BadInput{"ThreadsNotANumber", {"--threads=all", "loopback"}, "not all"},
                    BadInput{"EveryTooShort", {"--every=0.01", "loopback"}, "--every needs"},
                    BadInput{"OneFileForBothReports",
                             {"--junit=out", "--html=out", "loopback"},
                             "two different files"},
                    BadInput{"NoLine", {"--passes=5"}, "needs a line"},
                    BadInput{"MissingDevice", {"loopback", "/nonexistent"}, "/nonexistent"},
                    // Standard input is /dev/null here, as in a CI job: that makes it no terminal of ours.
                    BadInput{"NotASerialDevice", {"/dev/null"}, "/dev/null is not a serial device"},
                    BadInput{"ControlCharactersInTheName",
                             {"loopback", "/nonexistent/\x1b]0;x\x07\x1b[2J"},
                             "/nonexistent/\\x1b]0;x\\x07\\x1b[2J does not exist"}),
    [](const auto& test) { return std::string(test.param.name); });

// One pty given by its node and by a link to it: the second name is not taken for another
// program's hold on the device, and neither name is opened.
TEST(CheckRefused, TwoNamesOfOneDeviceAreNamedInTheSentence) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  const testing_support::DeviceLink link(far_end.DevicePath());
  const testing_support::OpenWatch watch(far_end.DevicePath());
  ASSERT_TRUE(watch.Armed());
  const DirectRun run = RunCheck({far_end.DevicePath(), link.Path()});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(OneSentence(run.standard_error)) << run.standard_error;
  EXPECT_EQ(run.standard_error, "prostokat: lines " + far_end.DevicePath() + " and " + link.Path() +
                                    " name the same device; name each device once.\n");
  EXPECT_EQ(run.standard_output, "");
  EXPECT_FALSE(watch.SawOpen()) << "the device was opened";
}

}  // namespace
