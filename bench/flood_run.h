#pragma once
// The program and the lazy floor loop, each on a line whose far end writes noise towards it as
// fast as its pty takes it: what a flood costs, and whether the probe keeps its pace through it.

#include "bench/runs.h"
#include "bench/settings.h"

namespace bench {

struct FloodRun {
  PaceRun program;  // ended by Esc while the flood still runs
  PaceRun floor;
};

FloodRun RunFlood(const Settings& settings);

}  // namespace bench
