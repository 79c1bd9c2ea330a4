#pragma once
// The line check's qualification as the benchmark measures it: the rate it measures on the
// loopback plug against the rate asked, the stream's throughput on the plug against what the
// line can carry, and the processor time of a stream on an echoing pty the benchmark holds.

#include <optional>
#include <string>

#include "bench/settings.h"

namespace bench {

// `--test=rate --speed=SPEED` on the plug: the error of the rate measured, in parts per million;
// nullopt when the report had none.
std::optional<double> RateErrorPpm(const Settings& settings, double speed);

// `--test=stream` for `seconds` on `line` at `speed` 8N1: the data bits received per second,
// and the processor time of the whole check over its time from exec to exit.
struct StreamRun {
  std::optional<double> throughput_bps;
  double cpu_percent = 0;  // of one core
  std::string ending;
};
StreamRun RunStream(const Settings& settings, const std::string& line, double speed,
                    double seconds);

// A stream at `speed` on an echoing pty the benchmark holds.
StreamRun RunStreamOnEchoingPty(const Settings& settings, double speed, double seconds);

}  // namespace bench
