#include "platform/line/process_list.h"

#include <charconv>
#include <optional>

namespace line {

namespace {

std::optional<int> ProcessNumber(std::string_view name) {
  int pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

bool ForEachProcess(const std::string& proc_root,
                    const std::function<void(int pid, std::string_view name)>& visit) {
  const Directory processes(opendir(proc_root.c_str()));
  if (!processes) return false;
  while (const dirent* entry = readdir(processes.get())) {
    const std::string_view name = entry->d_name;
    if (const auto pid = ProcessNumber(name)) visit(*pid, name);
  }
  return true;
}

}  // namespace line
