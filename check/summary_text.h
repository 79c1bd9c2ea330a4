#pragma once
// The words the report files give a run and its lines, made in one place so that a JUnit
// failure and the HTML page say the same thing. They are plain text: each report escapes them
// for its own markup.

#include <chrono>
#include <string>
#include <string_view>

#include "check/line_words.h"
#include "check/run_summary.h"

namespace check {

// "loopback (COM1)", the name with its controls written out; VerdictHistoryText and the round
// trips' figures are the report's own, in line_words.h.
std::string LineTitle(const LineSummary& line);

// "Sending 98, Short 2, Failure 0 of 100 passes".
std::string CountsText(const VerdictTally& verdicts);

// "median 1.042 ms, p99 1.046 ms, max 1.061 ms (100 answers)", or "no answers".
std::string RoundTripText(const RoundTrips& trips);

std::string_view StandingName(Standing standing);  // "passed", "failed", "not measured"

// What made a line that did not pass fail: "Short on 2 passes; wiring failed".
std::string FailureText(const LineSummary& line);

// What the line adds to the exit code, and why: "0: passed", or "1: " and its FailureText.
std::string ExitMeaning(const LineSummary& line);

// True when every line passed, as exit code 0 says.
bool AllPassed(const RunSummary& run);

// "12.3 s", "4 min 5 s", "2 h 3 min".
std::string DurationText(std::chrono::nanoseconds elapsed);

// "2024-05-01T10:00:00" in UTC, as JUnit's timestamp has it.
std::string IsoTimestamp(std::chrono::system_clock::time_point when);

}  // namespace check
