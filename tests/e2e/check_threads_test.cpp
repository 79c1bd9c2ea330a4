// The line check on forty ptys whose far ends the test holds, run by one thread and by four: the
// report (read with a real JSON parser) is the same, line for line, and a run ended by its passes
// or by a signal ends after the same pass on every line, whichever thread ran it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/check_report.h"
#include "tests/support/direct_run.h"
#include "tests/support/far_end.h"
#include "tests/support/program_under_test.h"
#include "tests/support/spawned_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ParseReport;
using namespace std::chrono_literals;
using testing_support::FarEnd;

constexpr std::size_t kLines = 40;

// Forty far ends, most echoing, every fifth silent and every seventh answering zeros: lines whose
// verdicts differ, so that a line's report given to another line shows.
struct FortyLines {
  FortyLines() {
    for (std::size_t i = 0; i < kLines; ++i) {
      const FarEnd::Mode mode = i % 5 == 4   ? FarEnd::Mode::kSilent
                                : i % 7 == 6 ? FarEnd::Mode::kZeros
                                             : FarEnd::Mode::kEcho;
      modes.push_back(mode);
      far_ends.push_back(std::make_unique<FarEnd>(mode));
      names.push_back(far_ends.back()->DevicePath());
    }
  }
  std::vector<FarEnd::Mode> modes;
  std::vector<std::unique_ptr<FarEnd>> far_ends;
  std::vector<std::string> names;
};

std::uint64_t Count(const nlohmann::json& line, const char* verdict) {
  return line.at(verdict).get<std::uint64_t>();
}

// What a line's report holds whichever thread ran it and however loaded the machine is: its
// name, its passes, and its verdict, which a late answer may turn into Short in a pass but into
// nothing else. The fields that vary with timing (round trips, answers) are left out.
struct Comparable {
  std::string name;
  std::uint64_t passes;
  bool interrupted;
  std::set<std::string> verdicts;
  bool operator==(const Comparable&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Comparable& line) {
  out << line.name << " " << line.passes << (line.interrupted ? " interrupted" : "") << " {";
  for (const std::string& verdict : line.verdicts) out << " " << verdict;
  return out << " }";
}

// The verdict a far end's line has, Short aside.
const char* OwnVerdict(FarEnd::Mode mode) {
  switch (mode) {
    case FarEnd::Mode::kEcho:
      return "sending";
    case FarEnd::Mode::kZeros:
      return "failure";
    case FarEnd::Mode::kSilent:
      return "short";
  }
  return "";
}

// Each line of `report` as Comparable, after checking it against what its far end does.
std::vector<Comparable> Checked(const std::vector<nlohmann::json>& report,
                                const FortyLines& lines) {
  std::vector<Comparable> checked;
  for (std::size_t i = 0; i < report.size() && i < kLines; ++i) {
    const nlohmann::json& line = report[i];
    Comparable comparable{line.at("line"), line.at("passes"), line.at("interrupted"), {}};
    for (const char* verdict : {"sending", "short", "failure"}) {
      if (Count(line, verdict) > 0) comparable.verdicts.insert(verdict);
    }
    const std::string own = OwnVerdict(lines.modes[i]);
    EXPECT_EQ(Count(line, own.c_str()) + (own == "short" ? 0 : Count(line, "short")),
              comparable.passes)
        << line.dump();
    if (lines.modes[i] == FarEnd::Mode::kSilent) {
      EXPECT_EQ(line.at("answers"), 0) << line.dump();
    }
    // A far end that answers does so in time in some pass, however loaded the machine.
    EXPECT_GE(Count(line, own.c_str()), 1u) << line.dump();
    comparable.verdicts.erase("short");
    checked.push_back(comparable);
  }
  return checked;
}

TEST(CheckThreads, OneThreadAndFourGiveTheSameReportOnFortyLines) {
  const FortyLines lines;
  std::vector<std::vector<Comparable>> reports;
  for (const char* threads : {"--threads=1", "--threads=4"}) {
    std::vector<std::string> arguments = {"--check", "--passes=30", "--json", threads};
    arguments.insert(arguments.end(), lines.names.begin(), lines.names.end());
    const auto run =
        testing_support::RunProstokatDirectly(arguments, testing_support::Stdio::kPipes, 120s);
    EXPECT_EQ(run.exit_status, 1) << threads << ": silent lines are Short";
    EXPECT_EQ(run.standard_error, "") << threads;
    const auto report = ParseReport(run.standard_output);
    ASSERT_EQ(report.size(), kLines) << threads << "\n" << run.standard_output;
    reports.push_back(Checked(report, lines));
    for (std::size_t i = 0; i < kLines; ++i) {
      EXPECT_EQ(reports.back()[i].name, lines.names[i]) << threads << ": the order named";
      EXPECT_EQ(reports.back()[i].passes, 30u) << threads << " " << reports.back()[i];
      EXPECT_FALSE(reports.back()[i].interrupted) << threads;
    }
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], reports[1]);
}

// The check with --passes=0 on four threads, sent `signal_number` once every line has had ten
// probes: how it ended, and its report.
struct Ended {
  testing_support::Ended run;
  std::string report;
};

Ended RunFourThreadsUntil(const FortyLines& lines, int signal_number) {
  const testing_support::TempDir directory;
  const std::filesystem::path report = directory.Path() / "report";
  std::vector<std::string> words = {testing_support::ProstokatBinary(), "--check",
                                    "--passes=0", "--json", "--threads=4"};
  words.insert(words.end(), lines.names.begin(), lines.names.end());
  const int output = open(report.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (output < 0) {
    ADD_FAILURE() << "cannot make " << report;
    return {};
  }
  Ended ended;
  ended.run = testing_support::Spawn(words, output, [&](pid_t pid) {
    for (const auto& far_end : lines.far_ends) EXPECT_TRUE(far_end->WaitForReceived(10, 60000ms));
    kill(pid, signal_number);
  });
  close(output);
  ended.report = testing_support::ReadWholeFile(report);
  return ended;
}

TEST(CheckThreads, AnEndBySignalFallsAfterTheSamePassOnEveryLine) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    const FortyLines lines;
    const Ended ended = RunFourThreadsUntil(lines, signal_number);
    ASSERT_TRUE(ended.run.exit_status) << "ended by the signal itself";
    EXPECT_EQ(*ended.run.exit_status, 1) << "silent lines are Short";
    EXPECT_EQ(ended.run.standard_error, "");
    const auto report = ParseReport(ended.report);
    ASSERT_EQ(report.size(), kLines) << ended.report;
    const std::vector<Comparable> checked = Checked(report, lines);
    ASSERT_EQ(checked.size(), kLines);
    for (const Comparable& line : checked) {
      EXPECT_TRUE(line.interrupted) << line;
      EXPECT_EQ(line.passes, checked.front().passes) << "every line after the same pass: " << line;
    }
    EXPECT_GE(checked.front().passes, 9u) << "the pass under way when the end came is left out";
    for (std::size_t i = 0; i < kLines; ++i) {
      EXPECT_LE(report[i].at("answers").get<std::uint64_t>(), checked[i].passes)
          << report[i].dump();
    }
  }
}

}  // namespace
