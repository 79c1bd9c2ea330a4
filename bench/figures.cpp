#include "bench/figures.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

constexpr double kMedianRatioLimit = 1.01;
constexpr double kP99LimitMs = 10.5;
constexpr double kCpuLimitPercent = 0.5;
constexpr double kMemoryRatioLimit = 1.15;
constexpr double kPauseSeconds = 30.0;
constexpr double kPauseTolerance = 0.3;
constexpr double kStartLimitMs = 30.0;
constexpr double kRemoteSyscallRatioLimit = 2.0;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Ms(double value) { return Format("%.3f ms", value); }

std::string Count(std::size_t value) { return std::to_string(value); }

std::string Cpu(const SteadyWindow& steady) {
  std::string value = Format("%.3f %% of one core", steady.cpu_percent);
  if (steady.scheduled_percent) value += Format(" (schedstat %.3f %%)", *steady.scheduled_percent);
  return value;
}

// The program's pace beside the floor loop's with the same kind of far end.
void AddProgramPace(ReportTable& table, const std::string& far_end, const PaceRun& run,
                    const PaceRun& floor) {
  const PeriodSummary& pace = run.steady.pace;
  const double ratio = pace.median_ms / floor.steady.pace.median_ms;
  const std::string name = "pass period, " + far_end + " far end";
  table.Add(name + ": median", Ms(pace.median_ms) + Format(" = %.4f × floor", ratio),
            Format("≤ %.2f × floor", kMedianRatioLimit), ratio <= kMedianRatioLimit);
  table.Add(name + ": p99", Ms(pace.p99_ms), Format("≤ %.1f ms", kP99LimitMs),
            pace.p99_ms <= kP99LimitMs);
  table.Add(name + ": max", Ms(pace.max_ms) + " (" + Count(pace.count) + " periods)");
}

void AddReference(ReportTable& table, const std::string& name, const PaceRun& run) {
  const PeriodSummary& pace = run.steady.pace;
  table.Add(name + ": period median / p99 / max",
            Ms(pace.median_ms) + " / " + Ms(pace.p99_ms) + " / " + Ms(pace.max_ms));
  table.Add(name + ": CPU", Cpu(run.steady));
}

void AddCost(ReportTable& table, const std::string& far_end, const PaceRun& run) {
  const SteadyWindow& steady = run.steady;
  table.Add("CPU, " + far_end + " far end", Cpu(steady), Format("≤ %.1f %%", kCpuLimitPercent),
            steady.cpu_percent <= kCpuLimitPercent);
  const double per_pass =
      steady.passes == 0 ? 0 : double(steady.terminal_bytes) / double(steady.passes);
  table.Add("terminal bytes per steady pass, " + far_end,
            Format("%.2f", per_pass) + " (" + Count(steady.terminal_bytes) + " bytes in " +
                Count(steady.passes) + " passes)",
            "0", steady.terminal_bytes == 0);
}

void AddMemory(ReportTable& table, const Results& results) {
  const double program = double(results.echoing.program.peak_kib.value_or(0));
  const double bare = double(results.bare.peak_kib.value_or(0));
  const double ratio = bare > 0 ? program / bare : 0;
  table.Add("peak resident memory (VmHWM)", Format("%.0f KiB = %.3f × bare", program, ratio),
            Format("≤ %.2f × bare", kMemoryRatioLimit), bare > 0 && ratio <= kMemoryRatioLimit);
  table.Add("bare ncursesw program: VmHWM", Format("%.0f KiB", bare));
  table.Add("floor loop / shell loop: VmHWM",
            Format("%.0f KiB / %.0f KiB", double(results.silent.floor.peak_kib.value_or(0)),
                   double(results.shell.peak_kib.value_or(0))));
}

void AddPause(ReportTable& table, const PaceRun& run) {
  const std::string target = Format("%.1f ± %.1f s", kPauseSeconds, kPauseTolerance);
  if (!run.pause_seconds) {
    table.Add("pause of key 1 (gap between probes)", "not measured", target);
    return;
  }
  const double pause = *run.pause_seconds;
  table.Add("pause of key 1 (gap between probes)", Format("%.3f s", pause), target,
            std::abs(pause - kPauseSeconds) <= kPauseTolerance);
  if (run.pause_cpu_percent) {
    table.Add("CPU during the pause (1 ms steps)",
              Format("%.3f %% of one core", *run.pause_cpu_percent));
  }
}

void AddStart(ReportTable& table, const std::vector<double>& starts) {
  if (starts.empty()) return;
  const double median = Median(starts);
  const auto [fastest, slowest] = std::minmax_element(starts.begin(), starts.end());
  table.Add("start: exec to first screen, median",
            Ms(median) + Format(" (%.1f–%.1f ms, ", *fastest, *slowest) + Count(starts.size()) +
                " starts)",
            Format("≤ %.0f ms", kStartLimitMs), median <= kStartLimitMs);
}

std::string PerPass(const std::optional<double>& calls) {
  return calls ? Format("%.2f", *calls) : "not measured (strace)";
}

// The remote line beside the pty line it stands in for: the same far end behind ser2net.
void AddRemote(ReportTable& table, const Results& results) {
  const std::optional<double>& pty_calls = results.echoing.program.syscalls_per_pass;
  table.Add("system calls per pass, pty line, echoing", PerPass(pty_calls));
  if (!results.remote) {
    table.Add("rfc2217:// through ser2net", "not measured (no ser2net)");
    return;
  }
  const PaceRun& run = *results.remote;
  const PeriodSummary& pace = run.steady.pace;
  const std::string name = "pass period, rfc2217:// through ser2net, echoing";
  table.Add(name + ": median",
            Ms(pace.median_ms) +
                Format(" (pty line %.3f ms)", results.echoing.program.steady.pace.median_ms));
  table.Add(name + ": p99", Ms(pace.p99_ms), Format("≤ %.1f ms", kP99LimitMs),
            pace.p99_ms <= kP99LimitMs);
  table.Add(name + ": max", Ms(pace.max_ms) + " (" + Count(pace.count) + " periods)");
  // No target of its own: over the loopback interface the process sending a segment also runs
  // the receiving end's TCP, so the figure carries some of ser2net's cost.
  table.Add(
      "CPU, rfc2217:// through ser2net, echoing",
      Cpu(run.steady) + Format(" (pty line %.3f %%)", results.echoing.program.steady.cpu_percent));
  const bool both = pty_calls && run.syscalls_per_pass;
  const double ratio = both ? *run.syscalls_per_pass / *pty_calls : 0;
  table.Add("system calls per pass, rfc2217:// through ser2net",
            PerPass(run.syscalls_per_pass) + (both ? Format(" = %.2f × pty line", ratio) : ""),
            Format("≤ %.0f × pty line", kRemoteSyscallRatioLimit),
            both && ratio <= kRemoteSyscallRatioLimit);
  table.Add("end by Esc, rfc2217:// run", run.ending, "exit 0", run.ended_well);
}

}  // namespace

ReportTable MakeTable(const Results& results) {
  ReportTable table;
  AddProgramPace(table, "echoing", results.echoing.program, results.echoing.floor);
  AddProgramPace(table, "silent", results.silent.program, results.silent.floor);
  AddCost(table, "echoing", results.echoing.program);
  AddCost(table, "silent", results.silent.program);
  AddMemory(table, results);
  AddPause(table, results.echoing.program);
  AddStart(table, results.starts_ms);
  AddRemote(table, results);
  table.Add("end by Esc, echoing run", results.echoing.program.ending, "exit 0",
            results.echoing.program.ended_well);
  table.Add("end by Esc, silent run", results.silent.program.ending, "exit 0",
            results.silent.program.ended_well);
  AddReference(table, "floor loop beside it, echoing far end", results.echoing.floor);
  AddReference(table, "floor loop beside it, silent far end", results.silent.floor);
  AddReference(table, "shell loop (printf U; sleep 0.01) with its children", results.shell);
  table.Add("bare ncursesw program: end by SIGTERM", results.bare.ending);
  return table;
}

}  // namespace bench
