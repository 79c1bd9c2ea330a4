#pragma once
// One steady stretch of a running prober: once it has sent its first byte and warmed up, the
// next passes are timed on the far end, and the processor time it used and the terminal output
// it wrote over the same stretch are taken beside them.

#include <sys/types.h>

#include <optional>
#include <string>

#include "bench/period_stats.h"
#include "bench/pty_recorder.h"
#include "bench/settings.h"

namespace bench {

enum class CpuScope { kOwn, kWithChildren };

struct SteadyWindow {
  PeriodSummary pace;
  std::size_t passes = 0;                   // probe bytes within the window
  double cpu_percent = 0;                   // of one core, from utime + stime
  std::optional<double> scheduled_percent;  // the same from the scheduler's own count, to the ns
  std::size_t terminal_bytes = 0;
  std::string terminal_sample;  // the start of what the terminal got, to show what was redrawn
};

// `terminal` may be null for a prober without a screen. Throws std::runtime_error when the
// prober stops sending.
SteadyWindow MeasureSteady(const PtyRecorder& probes, const PtyRecorder* terminal, pid_t pid,
                           CpuScope scope, const Settings& settings);

// Processor time over a stretch of wall time, as % of one core.
double PercentOfCore(Nanos used, Nanos elapsed);

// Printable form of terminal output: escapes as \e, control bytes in hex.
std::string Printable(const std::string& bytes, std::size_t limit);

}  // namespace bench
