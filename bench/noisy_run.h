#pragma once
// Passes lost on a busy machine: the program and the lazy floor loop, which sleeps to absolute
// deadlines on a fixed grid, count their probes over the same stretch of wall time while
// stress-ng keeps the other processors busy. A pass lost is a 10 ms period of the stretch
// without its probe byte.

#include <cstddef>
#include <optional>
#include <string>

#include "bench/settings.h"

namespace bench {

struct NoisyRun {
  double seconds = 0;
  int noise_workers = 0;
  std::size_t expected = 0;  // periods in the stretch
  std::size_t program_passes = 0;
  std::size_t floor_passes = 0;
  std::string program_ending;
  bool program_ended_well = false;
};

// nullopt when stress-ng is not installed.
std::optional<NoisyRun> RunNoisy(const Settings& settings);

}  // namespace bench
