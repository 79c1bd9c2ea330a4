#include "bench/steady_window.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"

namespace bench {
namespace {

constexpr auto kFirstProbeTimeout = std::chrono::seconds(15);
constexpr auto kPassPeriod = std::chrono::milliseconds(10);
constexpr std::size_t kSampleLength = 120;

Nanos CpuOf(pid_t pid, CpuScope scope) {
  const auto cpu = ReadCpuTime(pid);
  if (!cpu) throw std::runtime_error("the measured process is gone");
  return scope == CpuScope::kOwn ? cpu->own : cpu->with_children;
}

}  // namespace

SteadyWindow MeasureSteady(const PtyRecorder& probes, const PtyRecorder* terminal, pid_t pid,
                           CpuScope scope, const Settings& settings) {
  if (!probes.WaitForCount(1, kFirstProbeTimeout)) throw std::runtime_error("no probe byte came");
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(*probes.FirstTime() +
                                                                      settings.warm_up)));
  const Nanos from = MonotonicNow();
  const Nanos cpu_from = CpuOf(pid, scope);
  const std::optional<Nanos> scheduled_from = ReadScheduledTime(pid);
  const std::size_t first = probes.Count();

  // Twice the expected time, and a margin for a slow pace to show up as a figure.
  const Nanos enough =
      2 * kPassPeriod * static_cast<long>(settings.passes) + std::chrono::seconds(5);
  if (!probes.WaitForCount(first + settings.passes + 1, enough)) {
    throw std::runtime_error("the prober stopped sending");
  }
  const Nanos cpu_to = CpuOf(pid, scope);
  const std::optional<Nanos> scheduled_to = ReadScheduledTime(pid);
  const Nanos to = MonotonicNow();

  const std::vector<Nanos> times = probes.Times();
  const auto begin = times.begin() + static_cast<std::ptrdiff_t>(first);
  SteadyWindow window;
  window.pace = SummarisePeriods(std::span(begin, settings.passes + 1));
  window.passes = static_cast<std::size_t>(std::count_if(
      times.begin(), times.end(), [&](Nanos time) { return time >= from && time < to; }));
  window.cpu_percent = PercentOfCore(cpu_to - cpu_from, to - from);
  if (scope == CpuScope::kOwn && scheduled_from && scheduled_to) {
    window.scheduled_percent = PercentOfCore(*scheduled_to - *scheduled_from, to - from);
  }
  if (terminal != nullptr) {
    const std::string written = terminal->BytesBetween(from, to);
    window.terminal_bytes = written.size();
    window.terminal_sample = Printable(written, kSampleLength);
  }
  return window;
}

double PercentOfCore(Nanos used, Nanos elapsed) {
  return 100.0 * ToSeconds(used) / ToSeconds(elapsed);
}

std::string Printable(const std::string& bytes, std::size_t limit) {
  std::string text;
  for (const char byte : bytes.substr(0, limit)) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == 0x1B) {
      text += "\\e";
    } else if (value < 0x20 || value == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", value);
      text += hex;
    } else {
      text += byte;
    }
  }
  if (bytes.size() > limit) text += "...";
  return text;
}

}  // namespace bench
