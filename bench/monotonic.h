#pragma once
// One clock for every timestamp of the benchmark: CLOCK_MONOTONIC, which is also what a child
// reads just before exec, so both sides of a start are on the same scale.

#include <time.h>

#include <chrono>

namespace bench {

using Nanos = std::chrono::nanoseconds;

// Async-signal-safe, so a freshly forked child may call it before exec.
inline Nanos MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + Nanos(now.tv_nsec);
}

inline double ToMs(Nanos duration) { return static_cast<double>(duration.count()) / 1e6; }
inline double ToSeconds(Nanos duration) { return static_cast<double>(duration.count()) / 1e9; }

}  // namespace bench
