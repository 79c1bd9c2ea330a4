#include "platform/line/terminal_holder.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/line/process_list.h"

namespace line {

namespace {

// A stat line is some 300 bytes; the fields read here come long before the end of this.
constexpr std::size_t kStatPrefix = 1024;

// The fields after the command in /proc/PID/stat: state, ppid, pgrp, session, tty_nr.
constexpr int kTtyFieldAfterCommand = 5;

// The start of a stat file, read with read(): this runs over every process of the machine.
std::string ReadStatPrefix(const std::string& path) {
  std::array<char, kStatPrefix> buffer{};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t count = read(fd, buffer.data(), buffer.size());
  close(fd);
  return count > 0 ? std::string(buffer.data(), static_cast<std::size_t>(count)) : std::string();
}

// The kernel's encoding of a device number in tty_nr: the major in bits 8 to 19, the minor's
// low byte in bits 0 to 7 and the rest of it in bits 20 to 31.
dev_t DecodeTtyNumber(std::uint32_t tty_nr) {
  const unsigned device_major = (tty_nr >> 8) & 0xfffU;
  const unsigned device_minor = (tty_nr & 0xffU) | ((tty_nr >> 12) & 0xfff00U);
  return makedev(device_major, device_minor);
}

struct StatLine {
  std::string command;
  dev_t terminal = 0;
  bool has_terminal = false;
};

// The command stands in parentheses and may hold blanks and parentheses of its own; it ends at
// the last ')' of the line, since no field after it can hold one.
std::optional<StatLine> ParseStat(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  StatLine stat{std::string(text.substr(open + 1, close - open - 1))};
  std::string_view rest = text.substr(close + 1);
  for (int field = 0; field < kTtyFieldAfterCommand; ++field) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    if (field == kTtyFieldAfterCommand - 1) break;
    const std::size_t end = rest.find(' ');
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  long long tty_nr = 0;  // printed signed: a large minor sets the top bit
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), tty_nr);
  if (error != std::errc()) return std::nullopt;
  stat.has_terminal = tty_nr != 0;
  stat.terminal = DecodeTtyNumber(static_cast<std::uint32_t>(tty_nr));
  return stat;
}

// Calls `found(pid, stat line)` for every process listed under `proc_root` that has a
// controlling terminal; `wanted(pid)` false skips a process without reading its stat file.
template <typename Wanted, typename Found>
void ForEachTerminalHolder(const std::string& proc_root, Wanted wanted, Found found) {
  ForEachProcess(proc_root, [&](int pid, std::string_view name) {
    if (!wanted(pid)) return;
    const auto stat = ParseStat(ReadStatPrefix(proc_root + "/" + std::string(name) + "/stat"));
    if (stat && stat->has_terminal) found(pid, *stat);
  });
}

}  // namespace

std::optional<TerminalHolder> ProcessHoldingTerminal(dev_t device, const std::string& proc_root) {
  std::optional<TerminalHolder> holder;
  ForEachTerminalHolder(
      proc_root, [&](int pid) { return !holder || pid < holder->pid; },
      [&](int pid, const StatLine& stat) {
        if (stat.terminal == device) holder = TerminalHolder{pid, stat.command};
      });
  return holder;
}

TerminalHolders TerminalHolders::Read(const std::string& proc_root) {
  TerminalHolders read;
  ForEachTerminalHolder(
      proc_root, [](int) { return true; },
      [&](int pid, const StatLine& stat) {
        const TerminalHolder holder{pid, stat.command};
        const auto [at, added] = read.holders_.try_emplace(stat.terminal, holder);
        if (!added && pid < at->second.pid) at->second = holder;
      });
  return read;
}

std::optional<TerminalHolder> TerminalHolders::Of(dev_t device) const {
  const auto holder = holders_.find(device);
  if (holder == holders_.end()) return std::nullopt;
  return holder->second;
}

}  // namespace line
