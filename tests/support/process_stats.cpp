#include "tests/support/process_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

namespace {

// The state letter and utime + stime of /proc/<pid>/stat. The command name in parentheses may
// hold blanks, so the fields are counted from its closing parenthesis.
struct StatLine {
  char state = '?';
  long cpu_ticks = 0;
};

std::optional<StatLine> ReadStat(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return std::nullopt;
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(name_end + 1));
  StatLine stat;
  fields >> stat.state;
  // After the state: ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt, then
  // utime and stime (fields 14 and 15 of the whole line).
  std::string skipped;
  for (int i = 0; i < 10; ++i) fields >> skipped;
  long user = 0;
  long system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  stat.cpu_ticks = user + system;
  return stat;
}

std::optional<long> ResidentKib(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with("VmRSS:")) continue;
    return std::stol(line.substr(6));
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessSample> SampleProcess(int pid) {
  const auto stat = ReadStat(pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  const auto resident = ResidentKib(pid);
  if (!resident) return std::nullopt;
  return ProcessSample{*resident, stat->cpu_ticks};
}

bool ProcessAlive(int pid) { return SampleProcess(pid).has_value(); }

std::vector<std::string> OpenFiles(int pid) {
  std::vector<std::string> files;
  std::error_code error;
  const std::filesystem::path directory = "/proc/" + std::to_string(pid) + "/fd";
  // Error codes throughout: the process may end while its descriptors are being read.
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code unreadable;
    const auto target = std::filesystem::read_symlink(entry->path(), unreadable);
    if (!unreadable) files.push_back(target.string());
  }
  return files;
}

std::optional<double> CpuShare(int pid, std::chrono::milliseconds window) {
  const auto before = SampleProcess(pid);
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(window);
  const auto after = SampleProcess(pid);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (!before || !after) return std::nullopt;
  const double seconds_used =
      static_cast<double>(after->cpu_ticks - before->cpu_ticks) / sysconf(_SC_CLK_TCK);
  return seconds_used / elapsed.count();
}

}  // namespace testing_support
