#include "tests/support/process_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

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

std::optional<long> ReadCharacters(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string field;
  long value = 0;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  return std::nullopt;
}

// `ss -tinpH` prints each connection on a line ("ESTAB <Recv-Q> <Send-Q> ... pid=N,fd=M))")
// and its details on the next, "bytes_received:N" among them when it received any.
long TcpBytesTaken(int pid) {
  std::stringstream lines(RunCommand("ss -tinpH 2>/dev/null"));
  const std::string owner = "pid=" + std::to_string(pid) + ",";
  long taken = 0;
  long waiting = 0;
  bool ours = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("\t") && !line.starts_with(" ")) {
      std::stringstream fields(line);
      std::string state;
      fields >> state >> waiting;
      ours = line.find(owner) != std::string::npos;
      continue;
    }
    if (!ours) continue;
    const std::size_t at = line.find("bytes_received:");
    const long received = at == std::string::npos ? 0 : std::stol(line.substr(at + 15));
    taken += received - waiting;
    ours = false;
  }
  return taken;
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

std::optional<long> BytesRead(int pid) {
  const auto characters = ReadCharacters(pid);
  if (!characters) return std::nullopt;
  return *characters + TcpBytesTaken(pid);
}

bool WaitUntilRead(int pid, long before, long count, std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto read = BytesRead(pid);
    if (read && *read >= before + count) return true;
    if (!read || std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
