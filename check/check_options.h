#pragma once
// The line check's own options, read from what the platform leaves of the command line after
// taking out --check and the --comN= lines:
//
//   prostokat --check [--passes=N|--seconds=S] [--threads=N] [--json] [--every=S]
//                     [--junit=FILE] [--html=FILE] [--speed=BAUD] [--format=DPS] [--test=LIST]
//                     [--pattern=NAME] [--expect-wiring=MAP] [--comN=LINE...] [LINE...]
//
// What each line is qualified by, and at which speed and framing, is check::qualify's to read.
//
// Every line is named once, and no two names lead to one device; the --comN= lines come first,
// in port order, then the others in the order given.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/probe_timing.h"
#include "check/qualify/qualify_options.h"
#include "check/qualify/stream.h"
#include "platform/dos/start/command_line.h"
#include "platform/result.h"

namespace check {

// One second; --seconds counts in passes too.
inline constexpr std::uint64_t kDefaultPasses = kPassesPerSecond;
// Far more than any machine has processors for; each thread needs a line of its own besides.
inline constexpr std::size_t kMostThreads = 1024;

struct CheckLine {
  std::string name;  // as the report shows it: the device path, loopback or none
  dos::LineChoice choice;
  int com = 0;  // 1..4 when named by --comN=, 0 otherwise
};

struct CheckOptions {
  std::vector<CheckLine> lines;
  std::uint64_t passes = kDefaultPasses;  // 0: until interrupted
  // The threads that run the lines, 1 to kMostThreads; nullopt: as the lines and the processors
  // need (ThreadsFor).
  std::optional<std::size_t> threads;
  bool json = false;
  // How often the run's intervals are cut and reported while it goes on; nullopt: never.
  std::optional<std::chrono::milliseconds> every;
  // Where the report files go when the run ends; empty: not asked for.
  std::string junit;
  std::string html;  // written at every interval besides
  // The speed and framing every line is set to, and the tests each goes through.
  qualify::QualifyOptions qualify;
  // How long the stream runs: --seconds where given, as the probe's length is.
  std::chrono::nanoseconds stream_length = qualify::kDefaultStreamLength;
};

// `arguments` holds the check's own words; `com` the platform's --comN= choices, of which only
// those given on the command line are lines to check.
platform::Result<CheckOptions> ParseCheckOptions(std::span<const std::string> arguments,
                                                 std::span<const dos::LineChoice, 4> com);

}  // namespace check
