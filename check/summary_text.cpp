#include "check/summary_text.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace check {

namespace {

using probe::Verdict;

constexpr Verdict kVerdictsNotSending[] = {Verdict::kShort, Verdict::kFailure};

std::string Passes(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " pass" : " passes");
}

// What made the line fail, as far as the record shows it.
std::vector<std::string> Failings(const LineSummary& line) {
  std::vector<std::string> failings;
  if (line.verdicts.Passes() == 0) failings.emplace_back("no pass was made");
  for (const Verdict verdict : kVerdictsNotSending) {
    if (const std::uint64_t count = line.verdicts.Of(verdict)) {
      failings.push_back(std::string(VerdictName(verdict)) + " on " + Passes(count));
    }
  }
  for (const QualificationResult& result : line.qualification) {
    if (result.standing == Standing::kFailed) {
      failings.push_back(std::string(QualificationTestName(result.test)) + " failed");
    }
  }
  return failings;
}

}  // namespace

std::string LineTitle(const LineSummary& line) { return LineTitle(line.name, line.com); }

std::string CountsText(const VerdictTally& verdicts) {
  return "Sending " + std::to_string(verdicts.Of(Verdict::kSending)) + ", Short " +
         std::to_string(verdicts.Of(Verdict::kShort)) + ", Failure " +
         std::to_string(verdicts.Of(Verdict::kFailure)) + " of " + Passes(verdicts.Passes());
}

std::string RoundTripText(const RoundTrips& trips) {
  if (trips.Count() == 0) return "no answers";
  return RoundTripFigures(trips) + " (" + std::to_string(trips.Count()) + " answers)";
}

std::string_view StandingName(Standing standing) {
  switch (standing) {
    case Standing::kPassed:
      return "passed";
    case Standing::kFailed:
      return "failed";
    case Standing::kNotMeasured:
      return "not measured";
  }
  return "not measured";
}

std::string FailureText(const LineSummary& line) {
  const std::vector<std::string> failings = Failings(line);
  if (failings.empty()) return "did not pass";
  std::string text = failings.front();
  for (std::size_t i = 1; i < failings.size(); ++i) text += "; " + failings[i];
  return text;
}

std::string ExitMeaning(const LineSummary& line) {
  return line.passed ? "0: passed" : "1: " + FailureText(line);
}

bool AllPassed(const RunSummary& run) {
  if (run.lines.empty()) return false;
  for (const LineSummary& line : run.lines) {
    if (!line.passed) return false;
  }
  return true;
}

std::string DurationText(std::chrono::nanoseconds elapsed) {
  // Rounded once, to the tenth shown below a minute, so that 59.96 s reads as a minute.
  const long long tenths = std::llround(std::chrono::duration<double>(elapsed).count() * 10);
  const long long seconds = tenths / 10;
  char text[32];
  if (tenths < 600) {
    std::snprintf(text, sizeof text, "%lld.%lld s", seconds, tenths % 10);
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%lld min %lld s", seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min", seconds / 3600, seconds % 3600 / 60);
  }
  return text;
}

std::string IsoTimestamp(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace check
