// The line check's reports of a long run and its report files, from the real binary: the
// intervals of --every read with a real JSON parser, the JUnit file with a real XML parser, and
// the HTML page in a real browser (headless Chromium: its DOM and a screenshot), also while the
// run goes on. The lines are the loopback plug, no line, and ptys whose far end the test holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/check_report.h"
#include "tests/support/direct_run.h"
#include "tests/support/far_end.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/program_under_test.h"
#include "tests/support/spawned_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_search.h"

namespace {

using testing_support::ParseReport;
using testing_support::RunCheck;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::DirectRun;
using testing_support::FarEnd;
using testing_support::HeadlessChromium;
using testing_support::ReadWholeFile;
using testing_support::TempDir;

using testing_support::Between;
using testing_support::Count;

// A far end that answers the first probe, the third, ...: Sending and Short in turn.
std::unique_ptr<FarEnd> EveryOtherAnswered() {
  auto far_end = std::make_unique<FarEnd>(FarEnd::Mode::kEcho);
  far_end->SetAnswerChoice(testing_support::EveryOther());
  return far_end;
}

// ---- Intervals ----

// The fields an interval adds up in, as its final record has them.
constexpr const char* kSummed[] = {"passes", "sending", "short", "failure", "answers", "lost"};

struct ThreadCase {
  const char* name;
  const char* threads;
};

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

class CheckIntervals : public testing::TestWithParam<ThreadCase> {};

// A line's intervals follow each other from the first pass to its last, each cut at the same
// pass on every line whichever thread runs it, and add up to the line's final record.
TEST_P(CheckIntervals, AreCutAtOnePassOnEveryLineAndAddUpToTheFinalRecords) {
  const auto every_other = EveryOtherAnswered();
  FarEnd zeros(FarEnd::Mode::kZeros);
  const DirectRun run =
      RunCheck({"--json", "--passes=150", "--every=0.2", GetParam().threads, "--com1=loopback",
                "none", every_other->DevicePath(), zeros.DevicePath()});
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  const auto report = ParseReport(run.standard_output);
  std::vector<json> finals;
  std::map<std::string, std::vector<json>> intervals;
  for (const json& record : report) {
    if (record.value("interval", false)) {
      EXPECT_TRUE(finals.empty()) << "an interval after the final records: " << record;
      intervals[record.at("line")].push_back(record);
    } else {
      finals.push_back(record);
    }
  }
  ASSERT_EQ(finals.size(), 4u) << run.standard_output;
  std::optional<std::vector<std::uint64_t>> cuts;  // each interval's last pass, the same for all
  for (const json& final : finals) {
    const std::string name = final.at("line");
    const std::vector<json>& line = intervals[name];
    ASSERT_GE(line.size(), 2u) << name << " has a cut during the run and the end's interval";
    std::map<std::string, std::uint64_t> sums;
    std::uint64_t next = 1;
    std::vector<std::uint64_t> ends;
    for (const json& interval : line) {
      EXPECT_EQ(interval.at("com"), final.at("com"));
      EXPECT_EQ(interval.at("from_pass"), next) << interval;
      const std::uint64_t to = interval.at("to_pass");
      EXPECT_EQ(interval.at("passes"), to + 1 - next) << interval;
      next = to + 1;
      ends.push_back(to);
      for (const char* field : kSummed) sums[field] += interval.at(field).get<std::uint64_t>();
      // The plug counts its receiver's errors, and a clean plug has none; a pty and nothing at
      // all count none, and say why.
      if (name == "loopback") {
        EXPECT_EQ(interval.at("line_errors"), (json{{"frame", 0}, {"parity", 0}, {"overrun", 0},
                                                    {"buffer_overrun", 0}, {"break", 0}}))
            << interval;
      } else {
        EXPECT_TRUE(interval.at("line_errors").is_null()) << interval;
        EXPECT_TRUE(interval.at("line_errors_why").is_string()) << interval;
      }
    }
    EXPECT_EQ(ends.back(), 150u) << name;
    for (const char* field : kSummed) {
      EXPECT_EQ(sums[field], final.at(field).get<std::uint64_t>()) << name << " " << field;
    }
    if (!cuts) cuts = ends;
    EXPECT_EQ(ends, *cuts) << name << " was cut at other passes than " << finals[0].at("line");
  }
  EXPECT_EQ(intervals["loopback"].front().at("sending"),
            intervals["loopback"].front().at("passes"));
  EXPECT_TRUE(intervals["loopback"].front().at("round_trip_ms").is_object());
  EXPECT_TRUE(intervals["none"].front().at("round_trip_ms").is_null());
}

INSTANTIATE_TEST_SUITE_P(Check, CheckIntervals,
                         testing::Values(ThreadCase{"OneThread", "--threads=1"},
                                         ThreadCase{"ThreeThreads", "--threads=3"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Each line's intervals as the final record's fields add them up, keyed by the line.
std::map<std::string, std::map<std::string, std::uint64_t>> SumsOf(
    const std::vector<json>& report) {
  std::map<std::string, std::map<std::string, std::uint64_t>> sums;
  for (const json& record : report) {
    if (!record.value("interval", false)) continue;
    for (const char* field : kSummed)
      sums[record.at("line")][field] += record.at(field).get<std::uint64_t>();
  }
  return sums;
}

// A run ended by a signal, its lines on threads of their own: the intervals cut before it and
// the last one up to the end still add up to the final records.
TEST(CheckIntervalsInterrupted, StillAddUpToTheFinalRecords) {
  const TempDir dir;
  const fs::path out = dir.Path() / "out.jsonl";
  const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  const testing_support::Ended ended =
      testing_support::Spawn({testing_support::ProstokatBinary(), "--check", "--json", "--passes=0",
                              "--every=0.1", "--threads=2", "loopback", "none"},
                             output, [&](pid_t pid) {
                               // Two cuts of both lines have been written.
                               const auto deadline = std::chrono::steady_clock::now() + 60s;
                               while (Count(ReadWholeFile(out), "\"interval\":true") < 4 &&
                                      std::chrono::steady_clock::now() < deadline) {
                                 std::this_thread::sleep_for(20ms);
                               }
                               kill(pid, SIGINT);
                             });
  close(output);
  EXPECT_EQ(ended.exit_status, 1) << ended.standard_error;
  const auto report = ParseReport(ReadWholeFile(out));
  const auto sums = SumsOf(report);
  ASSERT_EQ(sums.size(), 2u) << ReadWholeFile(out);
  std::size_t finals = 0;
  for (const json& record : report) {
    if (record.value("interval", false)) continue;
    ++finals;
    EXPECT_TRUE(record.at("interrupted").get<bool>());
    for (const char* field : kSummed) {
      EXPECT_EQ(sums.at(record.at("line")).at(field), record.at(field).get<std::uint64_t>())
          << record.at("line") << " " << field;
    }
  }
  EXPECT_EQ(finals, 2u);
}

// One line per line per interval, in the lines' order, before the blocks of the final report.
TEST(CheckIntervalsText, AreOneLinePerLinePerIntervalBeforeTheFinalReport) {
  const DirectRun run = RunCheck({"--passes=80", "--every=0.2", "--com1=loopback", "--com2=none"});
  EXPECT_EQ(run.exit_status, 1);
  const std::string& text = run.standard_output;
  const std::size_t finals = text.find("\n\nloopback (COM1)\n  passes      80: Sending 80");
  ASSERT_NE(finals, std::string::npos) << text;
  std::istringstream in(text.substr(0, finals));
  std::string row;
  std::vector<std::string> rows;
  while (std::getline(in, row)) rows.push_back(row);
  ASSERT_GE(rows.size(), 4u) << text;
  ASSERT_EQ(rows.size() % 2, 0u) << text;
  // The plug counts its errors, and nothing at all says why it counts none.
  const std::regex interval(R"(interval (loopback \(COM1\)|none \(COM2\)) passes (\d+)-(\d+): )"
                            R"(Sending \d+, Short \d+, Failure \d+; round trip .+; line errors )"
                            R"((frame 0, parity 0, overrun 0, buffer overrun 0, break 0|)"
                            R"(not counted \(.+\)))");
  std::uint64_t next = 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(rows[i], match, interval)) << rows[i];
    EXPECT_EQ(match[1], i % 2 == 0 ? "loopback (COM1)" : "none (COM2)") << rows[i];
    EXPECT_EQ(match[4].str().starts_with("frame"), i % 2 == 0) << rows[i];
    EXPECT_EQ(std::stoull(match[2]), next) << rows[i];
    if (i % 2 == 1) next = std::stoull(match[3]) + 1;
  }
  EXPECT_EQ(next, 81u) << "the last interval ends at the last pass";
  EXPECT_NE(rows.front().find("round trip median 1.04"), std::string::npos) << rows.front();
  EXPECT_NE(rows[1].find("round trip no answers"), std::string::npos) << rows[1];
}

// ---- The JUnit file ----

TEST(CheckJunitFile, HasACasePerLineAsGivenWithWhatFailedAndTheRunsFacts) {
  const auto every_other = EveryOtherAnswered();
  const TempDir dir;
  const fs::path file = dir.Path() / "check.xml";
  const DirectRun run = RunCheck({"--passes=60", "--junit=" + file.string(), "--com1=loopback",
                                  "none", every_other->DevicePath()});
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  EXPECT_NE(run.standard_output.find("loopback (COM1)\n"), std::string::npos)
      << "the report on standard output as without the file";
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(file.c_str());
  ASSERT_TRUE(parsed) << parsed.description() << "\n" << ReadWholeFile(file);
  const pugi::xml_node suites = document.child("testsuites");
  ASSERT_TRUE(suites) << ReadWholeFile(file);
  EXPECT_STREQ(suites.attribute("tests").value(), "3");
  EXPECT_STREQ(suites.attribute("failures").value(), "2");
  const pugi::xml_node suite = suites.child("testsuite");
  ASSERT_TRUE(suite);
  EXPECT_GT(suite.attribute("time").as_double(), 0.5) << "60 passes of 10 ms";
  EXPECT_STRNE(suite.attribute("timestamp").value(), "");
  std::map<std::string, std::string> properties;
  for (const pugi::xml_node property : suite.child("properties").children("property")) {
    properties[property.attribute("name").value()] = property.attribute("value").value();
  }
  EXPECT_EQ(properties,
            (std::map<std::string, std::string>{{"speed", "9600"}, {"framing", "8N1"}}));

  std::vector<std::string> names;
  std::vector<pugi::xml_node> cases;
  for (const pugi::xml_node test_case : suite.children("testcase")) {
    names.emplace_back(test_case.attribute("name").value());
    cases.push_back(test_case);
    EXPECT_STREQ(test_case.attribute("time").value(), suite.attribute("time").value());
    EXPECT_NE(std::string(test_case.child("system-out").text().get()).find("passes"),
              std::string::npos);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"loopback", "none", every_other->DevicePath()}));
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_FALSE(cases[0].child("failure")) << "every pass Sending";
  const pugi::xml_node none = cases[1].child("failure");
  ASSERT_TRUE(none);
  EXPECT_STREQ(none.attribute("message").value(), "Short on 60 passes");
  EXPECT_STREQ(none.attribute("type").value(), "verdicts");
  EXPECT_EQ(std::string(none.text().get()),
            "Sending 0, Short 60, Failure 0 of 60 passes\nShort from pass 1, unchanged\n");
  const std::string halves = cases[2].child("failure").text().get();
  EXPECT_TRUE(
      std::regex_search(halves, std::regex(R"(Sending \d+, Short \d+, Failure 0 of 60 )"
                                           R"(passes\n\w+ from pass 1, \w+ from pass \d+)")))
      << halves;
}

// A qualifying run: the speed and framing asked are the file's properties, and a line's failure
// names the tests that failed it beside its verdicts.
TEST(CheckJunitFile, NamesTheQualificationTestsThatFailedALine) {
  const TempDir dir;
  const fs::path file = dir.Path() / "check.xml";
  const DirectRun run =
      RunCheck({"--test=all", "--speed=115200", "--format=7E2", "--seconds=0.5",
                "--junit=" + file.string(), "--com1=loopback", "none"});
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(file.c_str());
  ASSERT_TRUE(parsed) << parsed.description() << "\n" << ReadWholeFile(file);
  const pugi::xml_node suite = document.child("testsuites").child("testsuite");
  std::map<std::string, std::string> properties;
  for (const pugi::xml_node property : suite.child("properties").children("property")) {
    properties[property.attribute("name").value()] = property.attribute("value").value();
  }
  EXPECT_EQ(properties,
            (std::map<std::string, std::string>{{"speed", "115200"}, {"framing", "7E2"}}));
  std::vector<pugi::xml_node> cases(suite.children("testcase").begin(),
                                    suite.children("testcase").end());
  ASSERT_EQ(cases.size(), 2u) << ReadWholeFile(file);
  EXPECT_FALSE(cases[0].child("failure")) << "the plug passes every test";
  const std::string plug_out = cases[0].child("system-out").text().get();
  for (const char* test : {"rate", "stream", "wiring", "break", "line_errors"}) {
    EXPECT_TRUE(std::regex_search(plug_out, std::regex(std::string("\n") + test + R"( +passed: )")))
        << test << " in " << plug_out;
  }
  const std::string message = cases[1].child("failure").attribute("message").value();
  EXPECT_NE(message.find("rate failed"), std::string::npos) << message;
  EXPECT_NE(message.find("stream failed"), std::string::npos) << message;
  EXPECT_EQ(message.find("wiring failed"), std::string::npos)
      << "nothing plugged in has no wiring to fail: " << message;
}

// ---- The HTML page ----

class CheckPage : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = HeadlessChromium::Missing()) GTEST_SKIP() << *missing;
  }

  // The section of the `index`th line, counted from 0.
  static std::string_view Section(std::string_view dom, std::size_t index) {
    return Between(dom, "id=\"line-" + std::to_string(index + 1) + "\"", "</section>");
  }

  TempDir dir_;
  HeadlessChromium chromium_;
};

// The pixels of a PNG, counted by colour.
std::map<std::array<std::uint8_t, 3>, int> Colours(const fs::path& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::map<std::array<std::uint8_t, 3>, int> colours;
  if (png_image_begin_read_from_file(&image, png.c_str()) == 0) return colours;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return colours;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) ++colours[{rgb[i], rgb[i + 1], rgb[i + 2]}];
  return colours;
}

TEST_F(CheckPage, ShowsEveryLineInTheBrowserAndLoadsNothing) {
  FarEnd zeros(FarEnd::Mode::kZeros);
  const fs::path page = dir_.Path() / "check.html";
  const DirectRun run = RunCheck(
      {"--passes=100", "--html=" + page.string(), "--com1=loopback", "none", zeros.DevicePath()});
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  const std::string dom = chromium_.DumpDom(page);

  const std::string_view summary = Between(dom, "<table class=\"summary\">", "</table>");
  ASSERT_FALSE(summary.empty()) << dom;
  EXPECT_EQ(Count(summary, "<tr class=\"passed\">"), 1u) << summary;
  EXPECT_EQ(Count(summary, "<tr class=\"failed\">"), 2u) << summary;
  EXPECT_NE(summary.find(">loopback (COM1)</a>"), std::string_view::npos) << summary;
  EXPECT_NE(summary.find(">" + zeros.DevicePath() + "</a>"), std::string_view::npos);
  EXPECT_NE(summary.find("<td class=\"exit\">1: Short on 100 passes</td>"), std::string_view::npos)
      << summary;
  EXPECT_NE(dom.find("Ran for "), std::string::npos);
  EXPECT_EQ(Count(dom, "http-equiv=\"refresh\""), 0u) << "the final page stays";

  // A cell per pass while there are few; the round trips marked where there are any.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view section = Section(dom, i);
    ASSERT_FALSE(section.empty()) << "line " << i << "\n" << dom;
    EXPECT_EQ(Count(section, "<g class=\"cell\">"), 100u) << "line " << i;
    const std::size_t marks = i == 1 ? 0 : 1;
    EXPECT_EQ(Count(section, "<line class=\"median\""), marks) << "line " << i;
    EXPECT_EQ(Count(section, "<line class=\"p99\""), marks) << "line " << i;
  }
  EXPECT_NE(Section(dom, 0).find(">median 1.04"), std::string_view::npos) << Section(dom, 0);
  EXPECT_NE(Section(dom, 1).find("No answer came back."), std::string_view::npos);

  for (const char* loader : {"<script", "<link", "<img", "<iframe", "<object", "<embed",
                             "src=", "url(", "@import", "http:", "https:"}) {
    EXPECT_EQ(Count(dom, loader), 0u) << loader;
  }

  const fs::path png = dir_.Path() / "check.png";
  chromium_.Screenshot(page, png, 1100, 1600);
  auto colours = Colours(png);
  const struct {
    const char* name;
    std::array<std::uint8_t, 3> rgb;
  } expected[] = {{"Sending green", {0x00, 0xAA, 0x00}},
                  {"Short red", {0xAA, 0x00, 0x00}},
                  {"Failure brown", {0xAA, 0x55, 0x00}},
                  {"the bars' cyan", {0x00, 0xAA, 0xAA}}};
  for (const auto& colour : expected) EXPECT_GE(colours[colour.rgb], 1000) << colour.name;
}

// The passes of the first line as the page's summary gives them; nullopt for no page, or one
// that is not whole.
std::optional<std::uint64_t> PassesOnPage(const std::string& page) {
  static const std::regex passes(R"(href="#line-1">[^<]*</a></td><td class="number">(\d+)<)");
  std::smatch match;
  if (!page.ends_with("</html>\n") || !std::regex_search(page, match, passes)) return std::nullopt;
  return std::stoull(match[1]);
}

// Waits for a whole page with more passes than `than`; the page itself, or empty on timeout.
std::string WaitForPageBeyond(const fs::path& page, std::uint64_t than) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = ReadWholeFile(page);
    if (!text.empty()) {
      // The page is renamed into place whole: it never shows half written.
      const auto passes = PassesOnPage(text);
      EXPECT_TRUE(passes.has_value()) << text;
      if (passes && *passes > than) return text;
    }
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

// A qualifying run's page: each line's tests with their standing, as the browser shows them.
TEST_F(CheckPage, ShowsEachLinesQualificationTests) {
  const fs::path page = dir_.Path() / "qualified.html";
  const DirectRun run = RunCheck({"--test=all", "--seconds=0.5", "--html=" + page.string(),
                                  "--com1=loopback", "none"});
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  const std::string dom = chromium_.DumpDom(page);
  const auto tests_of = [&](std::size_t line) {
    return Between(Section(dom, line), "<table class=\"qualification\">", "</table>");
  };
  const std::string_view plug = tests_of(0);
  const std::string_view none = tests_of(1);
  ASSERT_FALSE(plug.empty()) << dom;
  ASSERT_FALSE(none.empty()) << dom;
  EXPECT_EQ(Count(plug, "<tr class=\"passed\">"), 5u) << plug;
  for (const char* test : {"rate", "stream", "wiring", "break", "line_errors"}) {
    EXPECT_NE(plug.find(std::string("<th>") + test + "</th>"), std::string_view::npos) << test;
  }
  EXPECT_EQ(Count(none, "<tr class=\"failed\">"), 2u) << "rate and stream: " << none;
  EXPECT_EQ(Count(none, "<tr class=\"not-measured\">"), 3u) << none;
}

// A browser left open on a soak: the page is written again at every interval, reloads itself
// as often, and once the run is ended says so and reloads no more.
TEST_F(CheckPage, IsWrittenAgainAtEveryIntervalWhileTheRunGoesOn) {
  const fs::path page = dir_.Path() / "soak.html";
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(output, 0);
  const testing_support::Ended ended = testing_support::Spawn(
      {testing_support::ProstokatBinary(), "--check", "--passes=0", "--every=0.2",
       "--html=" + page.string(), "loopback"},
      output, [&](pid_t pid) {
        const std::string first = WaitForPageBeyond(page, 0);
        EXPECT_NE(first.find("<meta http-equiv=\"refresh\" content=\"1\">"), std::string::npos)
            << first;
        EXPECT_NE(first.find("this page is rewritten every 1 s"), std::string::npos);
        const std::string second = WaitForPageBeyond(page, PassesOnPage(first).value_or(0));
        EXPECT_FALSE(second.empty()) << "the page was not written again";
        kill(pid, SIGINT);
      });
  close(output);
  EXPECT_EQ(ended.exit_status, 0) << ended.standard_error;
  const std::string last = ReadWholeFile(page);
  EXPECT_EQ(Count(last, "http-equiv=\"refresh\""), 0u) << last;
  EXPECT_NE(last.find("Interrupted after "), std::string::npos) << last;
  const std::string dom = chromium_.DumpDom(page);
  EXPECT_NE(dom.find("<tr class=\"passed\">"), std::string::npos) << dom;
}

}  // namespace
