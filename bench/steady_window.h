#pragma once
// One steady stretch of a running prober: once it has sent its first byte and warmed up, the
// next passes are timed on the far end, and the processor time it used, the times it woke and
// the terminal output it wrote over the same stretch are taken beside them.

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/period_stats.h"
#include "bench/settings.h"
#include "tests/support/pty_recorder.h"

namespace bench {

enum class CpuScope { kOwn, kWithChildren };

// A process that sends a probe byte every pass, as the far end sees it.
struct Prober {
  const testing_support::PtyRecorder* probes = nullptr;
  const testing_support::PtyRecorder* terminal = nullptr;  // null for a prober without a screen
  pid_t pid = -1;
  CpuScope scope = CpuScope::kOwn;
};

struct SteadyWindow {
  PeriodSummary pace;
  std::size_t passes = 0;                    // probe bytes within the window
  double cpu_percent = 0;                    // of one core, from utime + stime
  std::optional<double> scheduled_percent;   // the same from the scheduler's own count, to the ns
  std::optional<double> wakeups_per_second;  // voluntary context switches of the process itself
  std::size_t terminal_bytes = 0;
  std::string terminal_sample;  // the start of what the terminal got, to show what was redrawn
};

// Measures the probers side by side over one window, so that they meet the same state of the
// machine: it opens once every one of them has sent its first byte and warmed up, and closes
// once every one has sent `passes` periods more. Throws std::runtime_error when one stops.
std::vector<SteadyWindow> MeasureSteady(std::span<const Prober> probers, const Settings& settings);

// Processor time over a stretch of wall time, as % of one core.
double PercentOfCore(Nanos used, Nanos elapsed);

// Printable form of terminal output: escapes as \e, control bytes in hex.
std::string Printable(const std::string& bytes, std::size_t limit);

}  // namespace bench
