#include "platform/line/modem_manager.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/line/process_list.h"

namespace line {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModemManagerCommand = "ModemManager";
constexpr std::string_view kIgnoreProperty = "E:ID_MM_DEVICE_IGNORE=";

// A udev property is true as ModemManager reads it: "1", or "true" in any case.
bool IsTrue(std::string_view value) {
  if (value == "1") return true;
  constexpr std::string_view kTrue = "true";
  return std::equal(value.begin(), value.end(), kTrue.begin(), kTrue.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

bool ModemManagerRuns(const std::string& proc_root) {
  bool runs = false;
  ForEachProcess(proc_root, [&](int, std::string_view name) {
    if (runs) return;
    std::ifstream comm(fs::path(proc_root) / name / "comm");
    std::string command;
    runs = std::getline(comm, command) && command == kModemManagerCommand;
  });
  return runs;
}

bool ModemManagerIgnores(dev_t device, const std::string& udev_data) {
  // Appended, not "c" + ...: g++ 12 at -O3 takes that for an overlapping copy (-Wrestrict).
  std::string name = "c";
  name += std::to_string(major(device));
  name += ':';
  name += std::to_string(minor(device));
  std::ifstream record(fs::path(udev_data) / name);
  for (std::string line; std::getline(record, line);) {
    if (line.starts_with(kIgnoreProperty) &&
        IsTrue(std::string_view(line).substr(kIgnoreProperty.size()))) {
      return true;
    }
  }
  return false;
}

}  // namespace line
