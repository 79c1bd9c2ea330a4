#pragma once
// The line check at a lab's scale: the real check on hundreds or thousands of echoing ptys,
// beside the least loop probing as many lines of its own in the same window, and remote lines
// through one ser2net beside as many pty lines. The far ends are the benchmark's own threads on
// the same machine, a few of them each serving many ptys.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bench/monotonic.h"
#include "bench/period_stats.h"
#include "bench/settings.h"

namespace bench {

struct LabSettings {
  Settings common;          // the program, periods per window, warm-up, spinning far ends
  std::string floor_lines;  // the least loop's binary
  std::vector<std::size_t> line_counts{1, 32, 512, 1024, 2048};
  bool remote = true;
  std::size_t remote_lines = 64;
  Nanos start_timeout = std::chrono::seconds(120);
  std::size_t far_end_threads = 0;  // per prober; 0: one for every 128 lines, at most 8
  // One thread of the least loop carries this many lines with room to spare (about half a core
  // on the machine it was first measured on); more lines get more threads.
  std::size_t loop_lines_per_thread = 512;
  // The check's --threads=N; nullopt: left to the check.
  std::optional<std::size_t> check_threads;
};

// One prober (the check, or the least loop) over one measured window.
struct ProberFigures {
  std::string name;
  std::size_t lines = 0;
  std::string trouble;  // why it was measured in part or not at all; empty when whole
  std::optional<double> first_probe_ms;  // exec to the first probe on any line
  std::optional<double> all_probed_ms;   // exec to the first probe on the last line
  PeriodSummary pace;                    // the periods of every line, pooled
  double furthest_median_ms = 0;         // the line whose median is furthest off the grid
  std::optional<double> cpu_percent;     // of one core, every thread, the scheduler's count
  double far_end_cpu_percent = 0;        // the threads answering it, in the benchmark
  std::size_t far_end_threads = 0;
  std::optional<long> peak_kib;               // VmHWM at the end of the window
  std::optional<std::size_t> false_verdicts;  // passes not Sending over the whole run
  std::size_t passes = 0;                     // of every line together, over the whole run
  // The check: the median of its lines' medians, and the largest; the loop: the median and the
  // p99 of all its round trips.
  std::optional<double> round_trip_ms;
  std::optional<double> round_trip_worst_ms;
  std::size_t threads = 1;          // the loop's
  std::optional<std::size_t> process_threads;  // as /proc counts them at the window's end
  std::optional<double> wakeups_per_second;    // every thread's voluntary switches
  std::optional<double> writes_ms;  // the loop's: time a pass takes to write every probe
  std::string ending;
};

struct LabRow {
  std::size_t lines = 0;
  ProberFigures check;
  ProberFigures loop;
  // What the far ends give one line: the benchmark's own prober, on one more line served by
  // the check's far-end threads, in the same window.
  std::optional<double> lone_round_trip_ms;
  bool side_by_side = true;  // false: the loop ran after the check, for want of ptys
  std::string skipped;       // why nothing was measured
};

LabRow RunLabRow(const LabSettings& settings, std::size_t lines);

struct RemoteRow {
  ProberFigures remote;  // rfc2217:// lines through one ser2net
  ProberFigures pty;     // as many pty lines, checked by another check in the same window
  std::optional<double> ser2net_cpu_percent;
  std::string skipped;
};

RemoteRow RunRemoteRow(const LabSettings& settings);

// The soft limit on open descriptors raised to the hard one, for the benchmark and all it
// starts; the limit now in force.
std::size_t RaiseDescriptorLimit();
// kernel.pty.max, and the ptys the kernel would still hand out.
struct PtyRoom {
  std::size_t max = 0;
  std::size_t free = 0;
};
std::optional<PtyRoom> ReadPtyRoom();

// The far-end threads serving `lines` lines of one prober.
std::size_t FarEndThreads(const LabSettings& settings, std::size_t lines);

}  // namespace bench
