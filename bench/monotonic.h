#pragma once
// One clock for every timestamp of the benchmark: CLOCK_MONOTONIC. It is what a child reads just
// before exec, and what std::chrono::steady_clock reads for the far ends' stamps, so both sides
// of a start and every probe byte are on the same scale.

#include <time.h>

#include <chrono>

namespace bench {

using Clock = std::chrono::steady_clock;
using Stamp = Clock::time_point;
using Nanos = std::chrono::nanoseconds;

// Async-signal-safe, so a freshly forked child may call it before exec.
inline Stamp MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Stamp(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                           Nanos(now.tv_nsec)));
}

inline double ToMs(Nanos duration) { return static_cast<double>(duration.count()) / 1e6; }
inline double ToSeconds(Nanos duration) { return static_cast<double>(duration.count()) / 1e9; }

}  // namespace bench
