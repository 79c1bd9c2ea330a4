#include "bench/lab_runs.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bench/check_process.h"
#include "bench/child_process.h"
#include "bench/echo_far_ends.h"
#include "bench/proc_stats.h"
#include "bench/report_table.h"
#include "bench/steady_window.h"
#include "tests/support/ser2net_server.h"

namespace bench {
namespace {

constexpr auto kPassPeriod = std::chrono::milliseconds(10);
constexpr auto kWatchStep = std::chrono::milliseconds(5);
// The check writes a report for every line and gives each device its settings back.
constexpr auto kEndTimeout = std::chrono::seconds(60);
constexpr std::size_t kLinesPerFarEndThread = 128;
constexpr std::size_t kMostFarEndThreads = 8;
// Spinning far ends take a processor each: no more than a sixth of the machine's for one prober.
constexpr std::size_t kProcessorsPerSpinningThread = 6;
// ptys and descriptors left for everyone else on the machine, and for the benchmark's own.
constexpr std::size_t kPtyMargin = 32;
constexpr std::size_t kDescriptorMargin = 256;
constexpr std::size_t kReportExcerpt = 300;

std::size_t Processors() { return static_cast<std::size_t>(sysconf(_SC_NPROCESSORS_ONLN)); }

std::size_t CeilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// The benchmark's own prober on one line: a probe every 10 ms, its echo waited for and read at
// once, in a thread of its own. What it measures is what the far ends give one line.
class LoneProber {
 public:
  explicit LoneProber(int device) : device_(device) {}
  ~LoneProber() { Stop(); }
  LoneProber(const LoneProber&) = delete;
  LoneProber& operator=(const LoneProber&) = delete;

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::optional<double> MedianMs() {
    if (trips_.empty()) return std::nullopt;
    std::vector<double> sorted = trips_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }

 private:
  void Run() {
    Stamp next = MonotonicNow();
    while (!stopping_) {
      const Stamp sent = MonotonicNow();
      const unsigned char probe = 0x55;
      if (write(device_, &probe, 1) != 1) return;
      pollfd readable{device_, POLLIN, 0};
      if (poll(&readable, 1, 100) == 1) {
        trips_.push_back(ToMs(MonotonicNow() - sent));
        unsigned char answer[16];
        [[maybe_unused]] const ssize_t got = read(device_, answer, sizeof answer);
      }
      next += kPassPeriod;
      std::this_thread::sleep_until(next);
    }
  }

  int device_;
  std::atomic<bool> stopping_{false};
  std::vector<double> trips_;
  std::thread thread_;
};

// A process probing lines whose far ends the benchmark holds.
struct LabProber {
  LabProber(std::string name, std::size_t probed_lines, std::size_t extra_lines,
            std::size_t far_end_threads, const Settings& settings)
      : lines(probed_lines),
        far_ends(probed_lines + extra_lines, far_end_threads, settings.spin_far_end,
                 settings.passes + 1) {
    figures.name = std::move(name);
    figures.lines = probed_lines;
    figures.far_end_threads = far_ends.Threads();
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < lines; ++i) paths.push_back(far_ends.SlavePath(i));
    return paths;
  }

  void Start(const Launch& launch) { process.emplace(launch); }

  bool Measured() const { return figures.trouble.empty(); }

  std::size_t lines;
  EchoFarEnds far_ends;
  ReportFile report;
  std::optional<ChildProcess> process;
  std::optional<int> status;  // once it has ended
  ProberFigures figures;
  // At the window's opening.
  std::optional<Nanos> cpu_from;
  std::optional<long long> switches_from;
  Nanos far_ends_from{};
};

std::string Excerpt(const std::string& text) {
  std::string flat = text.substr(0, kReportExcerpt);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  while (!flat.empty() && flat.back() == ' ') flat.pop_back();
  return flat;
}

// Waits until the prober has probed every line, has ended, or has had its time to start.
void WatchStart(LabProber& prober, Nanos timeout) {
  const Stamp exec = prober.process->ExecTime();
  const Stamp give_up = exec + timeout;
  for (;;) {
    if (prober.far_ends.LinesProbed(prober.lines) == prober.lines) break;
    prober.status = prober.process->WaitForExit(Nanos{});
    if (prober.status) {
      prober.figures.trouble = "ended at its start (" + DescribeWaitStatus(*prober.status) +
                               "): " + Excerpt(prober.report.Text());
      break;
    }
    if (MonotonicNow() >= give_up) {
      prober.figures.trouble = std::to_string(prober.far_ends.LinesProbed(prober.lines)) + " of " +
                               std::to_string(prober.lines) + " lines probed within " +
                               std::to_string(timeout.count() / 1'000'000'000) + " s of its start";
      break;
    }
    std::this_thread::sleep_for(kWatchStep);
  }
  std::optional<Stamp> first;
  std::optional<Stamp> last;
  for (std::size_t i = 0; i < prober.lines; ++i) {
    const auto byte = prober.far_ends.FirstByte(i);
    if (!byte) continue;
    if (!first || *byte < *first) first = byte;
    if (!last || *byte > *last) last = byte;
  }
  if (first) prober.figures.first_probe_ms = ToMs(*first - exec);
  if (last && prober.Measured()) prober.figures.all_probed_ms = ToMs(*last - exec);
}

std::optional<double> PercentSince(std::optional<Nanos> from, std::optional<Nanos> to,
                                   Nanos elapsed) {
  if (!from || !to) return std::nullopt;
  return PercentOfCore(*to - *from, elapsed);
}

void SummarisePace(LabProber& prober) {
  std::vector<double> pooled;
  pooled.reserve(prober.lines * (prober.far_ends.Capacity()));
  double furthest = 0;
  std::optional<double> furthest_median;
  for (std::size_t i = 0; i < prober.lines; ++i) {
    const std::vector<Stamp> stamps = prober.far_ends.RecordedStamps(i);
    const PeriodSummary line = SummarisePeriods(stamps);
    if (line.count > 0 && std::abs(line.median_ms - 10.0) >= furthest) {
      furthest = std::abs(line.median_ms - 10.0);
      furthest_median = line.median_ms;
    }
    AppendPeriods(stamps, pooled);
  }
  prober.figures.pace = SummariseMs(pooled);
  prober.figures.furthest_median_ms = furthest_median.value_or(0);
}

// The probers side by side over one window, which opens once every one of them probes every
// line and has warmed up, and closes once every line of every one has had `passes` periods
// more. A prober that cannot start is left out, its trouble said. `also` are other processes
// whose processor time over the window is wanted (ser2net).
std::vector<std::optional<double>> MeasureTogether(std::span<LabProber* const> probers,
                                                   const LabSettings& settings,
                                                   LoneProber* lone = nullptr,
                                                   std::span<const pid_t> also = {}) {
  for (LabProber* prober : probers) WatchStart(*prober, settings.start_timeout);
  std::vector<LabProber*> measured;
  Stamp opens = MonotonicNow();
  for (LabProber* prober : probers) {
    if (!prober->Measured()) continue;
    measured.push_back(prober);
    for (std::size_t i = 0; i < prober->lines; ++i) {
      opens = std::max(opens, *prober->far_ends.FirstByte(i) + settings.common.warm_up);
    }
  }
  std::vector<std::optional<double>> others(also.size());
  if (measured.empty()) return others;
  std::this_thread::sleep_until(opens);

  std::vector<std::optional<Nanos>> others_from;
  for (const pid_t pid : also) others_from.push_back(ReadProcessScheduledTime(pid));
  const Stamp from = MonotonicNow();
  for (LabProber* prober : measured) {
    prober->cpu_from = ReadProcessScheduledTime(prober->process->Pid());
    prober->switches_from = ReadProcessVoluntarySwitches(prober->process->Pid());
    prober->far_ends_from = prober->far_ends.ThreadTime();
    prober->far_ends.StartRecording();
  }
  if (lone != nullptr) lone->Start();

  // Twice the expected time, and a margin, so that a slow pace shows up as a figure.
  const Stamp give_up =
      from + 2 * kPassPeriod * static_cast<long>(settings.common.passes) + std::chrono::seconds(5);
  const std::size_t wanted = settings.common.passes + 1;
  const auto complete = [&](const LabProber& prober) {
    for (std::size_t i = 0; i < prober.lines; ++i) {
      if (prober.far_ends.Recorded(i) < wanted) return false;
    }
    return true;
  };
  while (MonotonicNow() < give_up &&
         !std::all_of(measured.begin(), measured.end(), [&](auto* p) { return complete(*p); })) {
    std::this_thread::sleep_for(kWatchStep * 4);
  }

  const Stamp to = MonotonicNow();
  for (LabProber* prober : measured) {
    const pid_t pid = prober->process->Pid();
    prober->figures.cpu_percent =
        PercentSince(prober->cpu_from, ReadProcessScheduledTime(pid), to - from);
    prober->figures.far_end_cpu_percent =
        PercentOfCore(prober->far_ends.ThreadTime() - prober->far_ends_from, to - from);
    prober->figures.peak_kib = ReadPeakResidentKib(pid);
    if (const auto switches = ReadProcessVoluntarySwitches(pid);
        switches && prober->switches_from) {
      prober->figures.wakeups_per_second =
          static_cast<double>(*switches - *prober->switches_from) / ToSeconds(to - from);
    }
    if (const auto threads = ReadThreadCount(pid)) {
      prober->figures.process_threads = static_cast<std::size_t>(*threads);
    }
    if (!complete(*prober)) {
      std::size_t short_lines = 0;
      for (std::size_t i = 0; i < prober->lines; ++i) {
        short_lines += prober->far_ends.Recorded(i) < wanted ? 1 : 0;
      }
      prober->figures.trouble = std::to_string(short_lines) + " of " +
                                std::to_string(prober->lines) + " lines short of " +
                                std::to_string(settings.common.passes) + " periods after " +
                                Format("%.1f s", ToSeconds(to - from));
    }
  }
  for (std::size_t i = 0; i < also.size(); ++i) {
    others[i] = PercentSince(others_from[i], ReadProcessScheduledTime(also[i]), to - from);
  }
  if (lone != nullptr) lone->Stop();
  for (LabProber* prober : measured) SummarisePace(*prober);
  return others;
}

// The value after `key=` in the least loop's closing line.
std::optional<double> LoopValue(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key + "=");
  if (at == std::string::npos) return std::nullopt;
  return std::stod(text.substr(at + key.size() + 1));
}

// Ends the prober and takes in its own report.
void Finish(LabProber& prober, bool is_check) {
  if (!prober.status) {
    prober.process->Signal(SIGTERM);
    prober.status = prober.process->WaitForExit(kEndTimeout);
  }
  prober.figures.ending = prober.status ? DescribeWaitStatus(*prober.status) : "did not end";
  const std::string text = prober.report.Text();
  if (is_check) {
    const CheckReport report = ParseCheckReport(text);
    if (report.lines != prober.lines) {
      if (prober.figures.trouble.empty()) {
        prober.figures.trouble =
            "its report has " + std::to_string(report.lines) + " lines: " + Excerpt(text);
      }
      return;
    }
    prober.figures.false_verdicts = report.passes_not_sending;
    prober.figures.passes = report.passes;
    std::vector<double> medians = report.round_trip_medians;
    if (medians.empty()) return;
    std::sort(medians.begin(), medians.end());
    prober.figures.round_trip_ms = medians[medians.size() / 2];
    prober.figures.round_trip_worst_ms = medians.back();
    return;
  }
  const auto missed = LoopValue(text, "missed");
  if (!missed) {
    if (prober.figures.trouble.empty()) prober.figures.trouble = "no figures: " + Excerpt(text);
    return;
  }
  prober.figures.false_verdicts = static_cast<std::size_t>(*missed);
  prober.figures.passes =
      static_cast<std::size_t>(LoopValue(text, "passes").value_or(0)) * prober.lines;
  if (LoopValue(text, "answers").value_or(0) > 0) {
    prober.figures.round_trip_ms = LoopValue(text, "rt_median_ms");
    prober.figures.round_trip_worst_ms = LoopValue(text, "rt_p99_ms");
  }
  prober.figures.writes_ms = LoopValue(text, "writes_ms");
}

std::unique_ptr<LabProber> MakeCheck(const LabSettings& settings, std::size_t lines,
                                     std::size_t extra_lines) {
  auto check = std::make_unique<LabProber>("check", lines, extra_lines,
                                           FarEndThreads(settings, lines), settings.common);
  std::vector<std::string> words = {"--passes=0"};
  if (settings.check_threads) words.push_back("--threads=" + std::to_string(*settings.check_threads));
  for (const std::string& path : check->Paths()) words.push_back(path);
  check->Start(CheckLaunch(settings.common, words, check->report.Input(), check->report.Report()));
  return check;
}

std::unique_ptr<LabProber> MakeLoop(const LabSettings& settings, std::size_t lines) {
  auto loop = std::make_unique<LabProber>("least loop", lines, 0, FarEndThreads(settings, lines),
                                          settings.common);
  loop->figures.threads = CeilDiv(lines, settings.loop_lines_per_thread);
  std::vector<std::string> argv = {settings.floor_lines,
                                   "--threads=" + std::to_string(loop->figures.threads)};
  for (const std::string& path : loop->Paths()) argv.push_back(path);
  loop->Start({argv, {}, loop->report.Input(), loop->report.Report(), false});
  return loop;
}

// Why `lines` lines, measured `probers` at once, cannot be run here; empty when they can.
std::string RoomFor(std::size_t lines, std::size_t probers, std::size_t* ptys_free) {
  const std::size_t ptys = probers * lines + 1;
  const std::size_t limit = RaiseDescriptorLimit();
  const std::size_t descriptors = 2 * ptys + kDescriptorMargin;
  if (limit < descriptors) {
    return "the descriptor limit (" + std::to_string(limit) + ") is below the " +
           std::to_string(descriptors) + " the far ends need";
  }
  const auto room = ReadPtyRoom();
  if (ptys_free != nullptr) *ptys_free = room ? room->free : ptys;
  if (room && room->free < ptys + kPtyMargin) {
    return std::to_string(room->free) +
           " ptys free of kernel.pty.max = " + std::to_string(room->max) + ", " +
           std::to_string(ptys + kPtyMargin) + " needed";
  }
  return "";
}

// The children of this process named `name` (/proc/<pid>/comm), first found.
std::optional<pid_t> ChildNamed(const std::string& name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    pid_t pid = 0;
    while (children >> pid) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string command;
      if (std::getline(comm, command) && command == name) return pid;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t FarEndThreads(const LabSettings& settings, std::size_t lines) {
  if (settings.far_end_threads > 0) return settings.far_end_threads;
  std::size_t threads = std::min(CeilDiv(lines, kLinesPerFarEndThread), kMostFarEndThreads);
  if (settings.common.spin_far_end) {
    threads =
        std::min(threads, std::max<std::size_t>(1, Processors() / kProcessorsPerSpinningThread));
  }
  return threads;
}

std::size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<PtyRoom> ReadPtyRoom() {
  std::ifstream max_file("/proc/sys/kernel/pty/max");
  std::ifstream in_use("/proc/sys/kernel/pty/nr");
  std::size_t max = 0;
  std::size_t used = 0;
  if (!(max_file >> max) || !(in_use >> used)) return std::nullopt;
  return PtyRoom{max, max > used ? max - used : 0};
}

LabRow RunLabRow(const LabSettings& settings, std::size_t lines) {
  LabRow row;
  row.lines = lines;
  row.check.name = "check";
  row.loop.name = "least loop";
  std::size_t free = 0;
  if (RoomFor(lines, 2, &free).empty()) {
    const auto check = MakeCheck(settings, lines, 1);
    const auto loop = MakeLoop(settings, lines);
    LoneProber lone(check->far_ends.Slave(lines));
    const std::vector<LabProber*> both = {check.get(), loop.get()};
    MeasureTogether(both, settings, &lone);
    Finish(*check, true);
    Finish(*loop, false);
    row.check = check->figures;
    row.loop = loop->figures;
    row.lone_round_trip_ms = lone.MedianMs();
    return row;
  }
  row.skipped = RoomFor(lines, 1, nullptr);
  if (!row.skipped.empty()) return row;
  // Not ptys enough for both at once: the check first, then the loop on the same ptys' worth.
  row.side_by_side = false;
  {
    const auto check = MakeCheck(settings, lines, 1);
    LoneProber lone(check->far_ends.Slave(lines));
    const std::vector<LabProber*> one = {check.get()};
    MeasureTogether(one, settings, &lone);
    Finish(*check, true);
    row.check = check->figures;
    row.lone_round_trip_ms = lone.MedianMs();
  }
  const auto loop = MakeLoop(settings, lines);
  const std::vector<LabProber*> one = {loop.get()};
  MeasureTogether(one, settings);
  Finish(*loop, false);
  row.loop = loop->figures;
  return row;
}

RemoteRow RunRemoteRow(const LabSettings& settings) {
  RemoteRow row;
  const std::size_t lines = settings.remote_lines;
  row.skipped = RoomFor(lines, 2, nullptr);
  if (!row.skipped.empty()) return row;
  const std::size_t threads = FarEndThreads(settings, lines);
  LabProber remote("check, rfc2217:// through ser2net", lines, 0, threads, settings.common);
  std::vector<testing_support::Ser2netConnection> connections;
  for (const std::string& path : remote.Paths()) {
    connections.push_back({testing_support::Ser2netConnection::Accepter::kRfc2217, path});
  }
  std::optional<testing_support::Ser2netServer> server;
  try {
    server.emplace(connections);
  } catch (const std::exception& error) {
    row.skipped = error.what();
    return row;
  }
  std::vector<std::string> words = {"--passes=0"};
  for (std::size_t i = 0; i < lines; ++i) words.push_back(server->Name(i));
  remote.Start(CheckLaunch(settings.common, words, remote.report.Input(), remote.report.Report()));
  const auto pty = MakeCheck(settings, lines, 0);
  pty->figures.name = "check, pty lines";
  std::vector<pid_t> ser2net;
  if (const auto pid = ChildNamed("ser2net")) ser2net.push_back(*pid);
  const std::vector<LabProber*> both = {&remote, pty.get()};
  const auto others = MeasureTogether(both, settings, nullptr, ser2net);
  if (!others.empty()) row.ser2net_cpu_percent = others.front();
  Finish(remote, true);
  Finish(*pty, true);
  row.remote = remote.figures;
  row.pty = pty->figures;
  return row;
}

}  // namespace bench
