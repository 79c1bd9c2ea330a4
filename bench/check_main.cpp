// prostokat_check_bench: runs the real line check (`prostokat --check`) on ptys the benchmark
// holds and measures its pace on one line and on many at once, its processor time, its start,
// and the round trips it reports; then at a lab's scale, up to thousands of lines beside the
// least loop probing as many, and remote lines through one ser2net; then prints the tables.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/check_runs.h"
#include "bench/lab_report.h"
#include "bench/lab_runs.h"
#include "bench/qualify_runs.h"
#include "bench/report_table.h"
#include "bench/settings.h"

namespace {

constexpr double kGridMs = 10.0;
constexpr double kP99SlackMs = 0.5;  // over the floor loop's own p99 in the same window
constexpr double kStartTargetMs = 5.0;
constexpr double kLoopbackWireMs = 10.0 / 9600.0 * 1000.0;  // ten bit times at 9600 bit/s
constexpr double kLoopbackSlackMs = 0.1;
constexpr double kPtySlackMs = 0.2;

constexpr const char* kUsage =
    "usage: prostokat_check_bench [--passes N] [--lines N] [--starts N] [--spin-far-end]\n"
    "                             [--quick] [--program PATH] [--lab-lines LIST] [--lab-only]\n"
    "                             [--no-lab] [--no-remote] [--far-end-threads N]\n"
    "                             [--loop-lines-per-thread N] [--check-threads N]\n"
    "                             [--start-timeout S]\n"
    "                             [--refusals-only] [--qualify-only]\n"
    "  --passes N      periods measured per steady window (default 1500)\n"
    "  --lines N       echoing ptys probed at once in the many-line run (default 32)\n"
    "  --starts N      starts timed to the first probe (default 10)\n"
    "  --spin-far-end  far ends poll without sleeping (a processor each)\n"
    "  --quick         300 passes, 3 starts, lab runs on 1, 32 and 512 lines, one refusal of\n"
    "                  2000 absent names\n"
    "  --program PATH  the prostokat binary (default: ../main/prostokat beside this binary)\n"
    "  --lab-lines LIST          lab runs' numbers of lines, as 1,32,512 (default\n"
    "                            1,32,512,1024,2048)\n"
    "  --lab-only                the lab runs alone\n"
    "  --no-lab                  no lab runs (nor the remote lines)\n"
    "  --no-remote               no remote lines through ser2net\n"
    "  --far-end-threads N       far-end threads per prober in the lab runs (default one per\n"
    "                            128 lines, at most 8; spinning, at most a sixth of the\n"
    "                            processors)\n"
    "  --loop-lines-per-thread N lines each thread of the least loop takes (default 512)\n"
    "  --check-threads N         the check's --threads=N in the lab runs (default: its own\n"
    "                            choice)\n"
    "  --start-timeout S         seconds a lab run's check has to probe every line (default 120)\n"
    "  --refusals-only           only the refusals of 250 to 10000 absent names\n"
    "  --qualify-only            only the qualification: the rate measured on the plug at\n"
    "                            9600, 115200 and 1000000, the stream's throughput there, and\n"
    "                            the CPU of a stream on an echoing pty at 115200 and 1000000\n";

struct CheckSettings {
  bench::Settings common;
  std::size_t lines = 32;
  bool small_runs = true;  // the 1-line and many-line runs, the starts and the round trips
  bool qualify = true;     // the qualification's rate and stream
  // A start that must not grow with the square of the names it is given (the lab runs time
  // the starts of many lines).
  std::vector<std::size_t> refused_names = {250, 500, 1000, 2000, 10000};
  bool refusals = true;
  bool lab = true;
  bench::LabSettings lab_settings;
};

std::vector<std::size_t> LineCounts(const std::string& list) {
  std::vector<std::size_t> counts;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    counts.push_back(std::stoul(list.substr(at, comma - at)));
    if (counts.back() < 1) throw std::invalid_argument("--lab-lines needs numbers above 0");
    at = comma + 1;
  }
  return counts;
}

std::string ValueOf(std::string_view option, int& index, int argc, char** argv) {
  if (index + 1 >= argc) throw std::invalid_argument(std::string(option) + " needs a value");
  return argv[++index];
}

CheckSettings ParseSettings(int argc, char** argv) {
  const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  CheckSettings settings;
  settings.common.program = (here / ".." / "main" / "prostokat").lexically_normal();
  settings.common.floor_loop = here / "floor_loop";
  settings.lab_settings.floor_lines = here / "floor_lines";
  bool lab_lines_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--passes") {
      settings.common.passes = std::stoul(ValueOf(option, i, argc, argv));
    } else if (option == "--lines") {
      settings.lines = std::stoul(ValueOf(option, i, argc, argv));
    } else if (option == "--starts") {
      settings.common.starts = std::stoi(ValueOf(option, i, argc, argv));
    } else if (option == "--spin-far-end") {
      settings.common.spin_far_end = true;
    } else if (option == "--quick") {
      settings.common.passes = 300;
      settings.common.starts = 3;
      if (!lab_lines_given) settings.lab_settings.line_counts = {1, 32, 512};
      settings.refused_names = {2000};
    } else if (option == "--refusals-only") {
      settings.small_runs = false;
      settings.lab = false;
      settings.qualify = false;
    } else if (option == "--lab-lines") {
      settings.lab_settings.line_counts = LineCounts(ValueOf(option, i, argc, argv));
      lab_lines_given = true;
    } else if (option == "--lab-only") {
      settings.small_runs = false;
      settings.refusals = false;
      settings.qualify = false;
    } else if (option == "--qualify-only") {
      settings.small_runs = false;
      settings.refusals = false;
      settings.lab = false;
    } else if (option == "--no-lab") {
      settings.lab = false;
    } else if (option == "--no-remote") {
      settings.lab_settings.remote = false;
    } else if (option == "--far-end-threads") {
      settings.lab_settings.far_end_threads = std::stoul(ValueOf(option, i, argc, argv));
    } else if (option == "--loop-lines-per-thread") {
      settings.lab_settings.loop_lines_per_thread = std::stoul(ValueOf(option, i, argc, argv));
      if (settings.lab_settings.loop_lines_per_thread < 1) {
        throw std::invalid_argument("--loop-lines-per-thread needs a number above 0");
      }
    } else if (option == "--check-threads") {
      settings.lab_settings.check_threads = std::stoul(ValueOf(option, i, argc, argv));
    } else if (option == "--start-timeout") {
      settings.lab_settings.start_timeout =
          std::chrono::seconds(std::stoul(ValueOf(option, i, argc, argv)));
    } else if (option == "--program") {
      settings.common.program = ValueOf(option, i, argc, argv);
    } else if (option == "--help") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      throw std::invalid_argument("unknown option " + std::string(option));
    }
  }
  if (settings.common.passes < 10 || settings.lines < 1 || settings.common.starts < 1) {
    throw std::invalid_argument("--passes, --lines or --starts is too small");
  }
  settings.lab_settings.common = settings.common;
  return settings;
}

// The line whose period strays furthest from the grid, by median and by p99.
struct WorstLine {
  double median_ms = kGridMs;
  double p99_ms = 0;
  double max_ms = 0;
};

WorstLine WorstOf(const bench::CheckPaceRun& run) {
  WorstLine worst;
  for (const bench::SteadyWindow& line : run.lines) {
    if (std::abs(line.pace.median_ms - kGridMs) > std::abs(worst.median_ms - kGridMs)) {
      worst.median_ms = line.pace.median_ms;
    }
    worst.p99_ms = std::max(worst.p99_ms, line.pace.p99_ms);
    worst.max_ms = std::max(worst.max_ms, line.pace.max_ms);
  }
  return worst;
}

void AddPace(bench::ReportTable& table, const std::string& name, const bench::CheckPaceRun& run) {
  const WorstLine worst = WorstOf(run);
  const double ratio = worst.median_ms / kGridMs;
  const std::string which = run.lines.size() == 1 ? "" : " (the line furthest off)";
  table.Add("probe period, " + name + ": median" + which,
            bench::Format("%.3f ms = %.4f × grid", worst.median_ms, ratio), "1.000 × 10 ms",
            std::abs(ratio - 1.0) < 0.0005);
  const double p99_limit = run.floor.pace.p99_ms + kP99SlackMs;
  table.Add("probe period, " + name + ": p99" + which, bench::Format("%.3f ms", worst.p99_ms),
            bench::Format("≤ floor + 0.5 = %.3f ms", p99_limit), worst.p99_ms <= p99_limit);
  table.Add("probe period, " + name + ": max" + which,
            bench::Format("%.3f ms (%.0f periods a line)", worst.max_ms,
                          static_cast<double>(run.lines.front().pace.count)));
  table.Add("floor loop beside it (" + name + "): period median / p99 / max",
            bench::Format("%.3f ms / %.3f ms / ", run.floor.pace.median_ms, run.floor.pace.p99_ms) +
                bench::Format("%.3f ms", run.floor.pace.max_ms));
  table.Add("passes not Sending, " + name,
            std::to_string(run.passes_not_sending) + ", " + run.ending);
  const auto per_pass = [](const std::optional<double>& figure) {
    return figure ? bench::Format("%.2f", *figure) : std::string("not measured");
  };
  table.Add("wake-ups / system calls per pass, " + name,
            per_pass(run.wakeups_per_pass) + " / " + per_pass(run.syscalls_per_pass));
}

double CpuOf(const bench::CheckPaceRun& run) {
  return run.scheduled_percent.value_or(run.cpu_percent);
}

bench::ReportTable MakeTable(const CheckSettings& settings, const bench::CheckPaceRun& one,
                             const bench::CheckPaceRun& many, std::vector<double> starts,
                             const bench::RoundTrips& trips) {
  bench::ReportTable table;
  const std::string many_name = std::to_string(settings.lines) + " lines";
  AddPace(table, "1 line", one);
  AddPace(table, many_name, many);
  const double one_cpu = CpuOf(one);
  const double per_line = CpuOf(many) / static_cast<double>(settings.lines);
  table.Add("CPU, 1 line (schedstat)", bench::Format("%.3f %% of one core", one_cpu));
  table.Add("CPU per line, " + many_name + " (schedstat)",
            bench::Format("%.4f %% of one core (all: %.3f %%)", per_line, CpuOf(many)),
            "≤ the 1-line figure", per_line <= one_cpu);
  std::sort(starts.begin(), starts.end());
  const double median_start = starts[starts.size() / 2];
  table.Add("start: exec to first probe, 1 line, median",
            bench::Format("%.3f ms (%.1f–", median_start, starts.front()) +
                bench::Format("%.1f ms, ", starts.back()) + std::to_string(starts.size()) +
                " starts)",
            bench::Format("≤ %.0f ms", kStartTargetMs), median_start <= kStartTargetMs);
  if (trips.loopback_ms) {
    table.Add("round trip reported, loopback plug: median",
              bench::Format("%.3f ms", *trips.loopback_ms),
              bench::Format("%.3f ± 0.1 ms", kLoopbackWireMs),
              std::abs(*trips.loopback_ms - kLoopbackWireMs) <= kLoopbackSlackMs);
  }
  if (trips.pty_ms) {
    table.Add("round trip reported, echoing pty: median",
              bench::Format("%.3f ms (benchmark's own: %.3f ms)", *trips.pty_ms, trips.own_pty_ms),
              "within 0.2 ms of the own",
              std::abs(*trips.pty_ms - trips.own_pty_ms) <= kPtySlackMs);
  }
  return table;
}

constexpr double kRateErrorTargetPpm = 100;
constexpr double kThroughputTarget = 0.99;  // of what the line carries
constexpr double kStreamSeconds = 3;

// The qualification: the rate measured on the plug, the stream's throughput there, and the
// processor time of a stream on an echoing pty.
void AddQualification(const CheckSettings& settings, bench::ReportTable& table) {
  for (const double speed : {9600.0, 115200.0, 1000000.0}) {
    const std::string name = "rate measured, loopback plug at " + bench::Format("%.0f", speed);
    const auto ppm = bench::RateErrorPpm(settings.common, speed);
    if (!ppm) {
      table.Add(name, "not measured", bench::Format("within %.0f ppm", kRateErrorTargetPpm), false);
      continue;
    }
    table.Add(name, bench::Format("%+.1f ppm off", *ppm),
              bench::Format("within %.0f ppm", kRateErrorTargetPpm),
              std::abs(*ppm) <= kRateErrorTargetPpm);
  }
  for (const double speed : {115200.0, 1000000.0}) {
    // 8N1: eight data bits of every ten on the wire.
    const double capacity = speed * 8 / 10;
    const bench::StreamRun plug =
        bench::RunStream(settings.common, "loopback", speed, kStreamSeconds);
    const std::string name =
        "stream throughput, loopback plug at " + bench::Format("%.0f", speed) + " 8N1";
    if (!plug.throughput_bps) {
      table.Add(name, "not measured, " + plug.ending, "", false);
    } else {
      table.Add(name,
                bench::Format("%.1f bit/s of data = %.4f × capacity", *plug.throughput_bps,
                              *plug.throughput_bps / capacity),
                bench::Format("≥ %.2f × capacity", kThroughputTarget),
                *plug.throughput_bps >= kThroughputTarget * capacity);
    }
    const bench::StreamRun pty =
        bench::RunStreamOnEchoingPty(settings.common, speed, kStreamSeconds);
    table.Add("CPU of a stream, echoing pty at " + bench::Format("%.0f", speed) + " 8N1",
              bench::Format("%.2f %% of one core", pty.cpu_percent) + " (" +
                  (pty.throughput_bps ? bench::Format("%.0f bit/s of data", *pty.throughput_bps)
                                      : std::string("no throughput")) +
                  ", " + pty.ending + ")");
  }
}

constexpr std::size_t kRefusedTargetNames = 2000;
constexpr double kRefusedTargetMs = 1000;

// Exec to the refusal, for each number of absent names.
void AddRefusals(const CheckSettings& settings, bench::ReportTable& table) {
  for (const std::size_t names : settings.refused_names) {
    const bench::RefusedStart start = bench::TimeRefusedStart(settings.common, names);
    const std::string name =
        "start: exec to the refusal, " + std::to_string(names) + " absent names";
    const std::string value = bench::Format("%.1f ms, ", start.ms) + start.ending;
    if (names == kRefusedTargetNames) {
      table.Add(name, value, bench::Format("≤ %.0f ms", kRefusedTargetMs),
                start.ms <= kRefusedTargetMs);
    } else {
      table.Add(name, value);
    }
  }
}

std::size_t ProcessorsAllowed() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  return static_cast<std::size_t>(CPU_COUNT(&allowed));
}

void PrintMachine(const CheckSettings& settings) {
  const auto ptys = bench::ReadPtyRoom();
  std::cout << "machine: " << sysconf(_SC_NPROCESSORS_ONLN) << " processors online ("
            << ProcessorsAllowed() << " allowed to the benchmark); program "
            << settings.common.program << "; " << settings.common.passes
            << " periods per steady window; far ends "
            << (settings.common.spin_far_end ? "spinning" : "sleeping in poll()") << '\n';
  if (!settings.lab) return;
  std::cout << "open descriptors allowed: " << bench::RaiseDescriptorLimit()
            << " (soft limit raised to the hard one); kernel.pty.max "
            << (ptys ? std::to_string(ptys->max) + ", " + std::to_string(ptys->free) + " free"
                     : std::string("unknown"))
            << '\n';
}

void Progress(const std::string& what) {
  std::cerr << "prostokat_check_bench: " << what << "...\n";
}

// The check at a lab's scale, and remote lines through one ser2net; their tables, their
// targets into `table`.
void RunLab(const CheckSettings& settings, bench::ReportTable& table) {
  const bench::LabSettings& lab = settings.lab_settings;
  std::vector<bench::LabRow> rows;
  for (const std::size_t lines : lab.line_counts) {
    Progress("lab run, " + std::to_string(lines) + " lines beside the least loop");
    rows.push_back(bench::RunLabRow(lab, lines));
  }
  std::optional<bench::RemoteRow> remote;
  if (lab.remote) {
    Progress(std::to_string(lab.remote_lines) + " remote lines through one ser2net");
    remote = bench::RunRemoteRow(lab);
  }
  std::cout << "\nThe check at a lab's scale, beside the least loop (floor_lines: write 0x55 to "
               "every line, epoll_pwait2 to the pass's deadline, each answer read as it comes; "
               "one thread per "
            << lab.loop_lines_per_thread
            << " lines). Periods are taken on the far ends, pooled over every line. The far "
               "ends are the benchmark's own threads on this same machine, each serving every "
               "k-th pty with epoll and answering each byte as it reads it; their processor "
               "time is shown beside and comes out of the same processors. \"far ends give\" "
               "is the benchmark's own prober on one more line of the check's far ends.\n\n";
  bench::PrintLabTable(std::cout, rows);
  if (remote) {
    std::cout << '\n';
    bench::PrintRemoteTable(std::cout, *remote);
  }
  bench::AddLabTargets(table, rows, static_cast<std::size_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  if (remote) bench::AddRemoteTargets(table, *remote);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const CheckSettings settings = ParseSettings(argc, argv);
    PrintMachine(settings);
    std::cout << '\n';
    bench::ReportTable table;
    if (settings.small_runs) {
      Progress("1 echoing line");
      const bench::CheckPaceRun one = bench::RunCheckPace(settings.common, 1);
      Progress("many echoing lines");
      const bench::CheckPaceRun many = bench::RunCheckPace(settings.common, settings.lines);
      Progress("starts");
      const std::vector<double> starts = bench::TimeCheckStarts(settings.common);
      Progress("round trips");
      const bench::RoundTrips trips = bench::MeasureRoundTrips(settings.common);
      table = MakeTable(settings, one, many, starts, trips);
    }
    if (settings.qualify) {
      Progress("the qualification's rate and stream");
      AddQualification(settings, table);
    }
    if (settings.refusals) {
      Progress("refusals of many absent names");
      AddRefusals(settings, table);
    }
    if (settings.lab) RunLab(settings, table);
    std::cout << '\n';
    table.Print(std::cout);
    std::cout << '\n' << table.Missed() << " target(s) missed\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "prostokat_check_bench: " << error.what() << '\n' << kUsage;
    return 2;
  }
}
