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

// What a prober has done so far: probes sent, processor time used, times it slept.
struct Sample {
  std::size_t first;
  Nanos cpu;
  // The scheduler's counts cover only the process itself.
  std::optional<Nanos> scheduled;
  std::optional<long long> sleeps;
};

Sample SampleOf(const Prober& prober) {
  const bool own = prober.scope == CpuScope::kOwn;
  return {prober.probes->Count(), CpuOf(prober.pid, prober.scope),
          own ? ReadScheduledTime(prober.pid) : std::nullopt,
          own ? ReadVoluntarySwitches(prober.pid) : std::nullopt};
}

// Pace, passes and terminal output of one prober over [from, to).
void Describe(const Prober& prober, std::size_t first, Stamp from, Stamp to,
              const Settings& settings, SteadyWindow& window) {
  const std::vector<Stamp> times = prober.probes->Times();
  window.pace = SummarisePeriods(
      std::span(times.begin() + static_cast<std::ptrdiff_t>(first), settings.passes + 1));
  window.passes = static_cast<std::size_t>(std::count_if(
      times.begin(), times.end(), [&](Stamp time) { return time >= from && time < to; }));
  if (prober.terminal != nullptr) {
    const std::string written = prober.terminal->BytesBetween(from, to);
    window.terminal_bytes = written.size();
    window.terminal_sample = Printable(written, kSampleLength);
  }
}

}  // namespace

std::vector<SteadyWindow> MeasureSteady(std::span<const Prober> probers, const Settings& settings) {
  Stamp opens{};
  for (const Prober& prober : probers) {
    if (!prober.probes->WaitForCount(1, kFirstProbeTimeout)) {
      throw std::runtime_error("no probe byte came");
    }
    opens = std::max(opens, *prober.probes->FirstTime() + settings.warm_up);
  }
  std::this_thread::sleep_for(opens - MonotonicNow());

  std::vector<Sample> starts;
  const Stamp from = MonotonicNow();
  for (const Prober& prober : probers) starts.push_back(SampleOf(prober));
  // Twice the expected time, and a margin, so that a slow pace shows up as a figure.
  const Stamp give_up = MonotonicNow() + 2 * kPassPeriod * static_cast<long>(settings.passes) +
                        std::chrono::seconds(5);
  for (std::size_t i = 0; i < probers.size(); ++i) {
    if (!probers[i].probes->WaitForCount(starts[i].first + settings.passes + 1,
                                         give_up - MonotonicNow())) {
      throw std::runtime_error("a prober stopped sending");
    }
  }

  std::vector<Sample> ends;
  for (const Prober& prober : probers) ends.push_back(SampleOf(prober));
  const Stamp to = MonotonicNow();

  std::vector<SteadyWindow> windows(probers.size());
  for (std::size_t i = 0; i < probers.size(); ++i) {
    windows[i].cpu_percent = PercentOfCore(ends[i].cpu - starts[i].cpu, to - from);
    if (ends[i].scheduled && starts[i].scheduled) {
      windows[i].scheduled_percent =
          PercentOfCore(*ends[i].scheduled - *starts[i].scheduled, to - from);
    }
    if (ends[i].sleeps && starts[i].sleeps) {
      windows[i].wakeups_per_second =
          static_cast<double>(*ends[i].sleeps - *starts[i].sleeps) / ToSeconds(to - from);
    }
    Describe(probers[i], starts[i].first, from, to, settings, windows[i]);
  }
  return windows;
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
