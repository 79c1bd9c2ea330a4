#include "bench/proc_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {
namespace {

// Fields of /proc/<pid>/stat counted from the one after the command's closing parenthesis,
// which is field 3 (the state).
constexpr std::size_t kFirstFieldAfterName = 3;
constexpr std::size_t kUtimeField = 14;
constexpr std::size_t kCstimeField = 17;

Nanos FromTicks(long long ticks) {
  static const long ticks_per_second = sysconf(_SC_CLK_TCK);
  return Nanos(ticks * 1'000'000'000LL / ticks_per_second);
}

std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The number after `name` on the line of a /proc file that starts with it.
std::optional<long long> FieldOf(const std::string& text, std::string_view name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name, 0) == 0) return std::stoll(line.substr(name.size()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<CpuTime> ReadCpuTime(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  std::vector<long long> ticks;  // utime, stime, cutime, cstime
  std::string field;
  for (std::size_t number = kFirstFieldAfterName; fields >> field; ++number) {
    if (number >= kUtimeField) ticks.push_back(std::stoll(field));
    if (number == kCstimeField) break;
  }
  if (ticks.size() != 4) return std::nullopt;
  const Nanos own = FromTicks(ticks[0] + ticks[1]);
  return CpuTime{own, own + FromTicks(ticks[2] + ticks[3])};
}

std::optional<Nanos> ReadScheduledTime(pid_t pid) {
  std::istringstream fields(ProcFile(pid, "schedstat"));
  long long on_cpu = 0;
  if (!(fields >> on_cpu)) return std::nullopt;
  return Nanos(on_cpu);
}

std::optional<Nanos> ReadProcessScheduledTime(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  std::optional<Nanos> total;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long on_cpu = 0;
    if (schedstat >> on_cpu) total = total.value_or(Nanos{}) + Nanos(on_cpu);
  }
  return total;
}

std::optional<long> ReadPeakResidentKib(pid_t pid) {
  const auto peak = FieldOf(ProcFile(pid, "status"), "VmHWM:");
  if (!peak) return std::nullopt;
  return static_cast<long>(*peak);
}

std::optional<long long> ReadVoluntarySwitches(pid_t pid) {
  return FieldOf(ProcFile(pid, "status"), "voluntary_ctxt_switches:");
}

std::optional<long long> ReadProcessVoluntarySwitches(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  std::optional<long long> total;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::stringstream text;
    text << status.rdbuf();
    if (const auto switches = FieldOf(text.str(), "voluntary_ctxt_switches:")) {
      total = total.value_or(0) + *switches;
    }
  }
  return total;
}

std::optional<long long> ReadThreadCount(pid_t pid) {
  return FieldOf(ProcFile(pid, "status"), "Threads:");
}

std::optional<MemoryUse> ReadMemoryUse(pid_t pid) {
  const std::string rollup = ProcFile(pid, "smaps_rollup");
  const auto clean = FieldOf(rollup, "Private_Clean:");
  const auto dirty = FieldOf(rollup, "Private_Dirty:");
  const auto pss = FieldOf(rollup, "Pss:");
  if (!clean || !dirty || !pss) return std::nullopt;
  return MemoryUse{static_cast<long>(*clean + *dirty), static_cast<long>(*pss)};
}

}  // namespace bench
