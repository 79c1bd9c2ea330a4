#include "platform/line/device_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace line {

namespace {

namespace fs = std::filesystem;

// What a directory holds; nothing where it cannot be read.
std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  return entries;
}

// The serial core keeps a slot for every possible built-in port; PORT_UNKNOWN (0) means no
// UART answered there.
bool IsEmptyPortSlot(const fs::path& entry) {
  std::ifstream type(entry / "type");
  int port_type = -1;
  return type >> port_type && port_type == 0;
}

bool HasHardware(const fs::path& entry) {
  std::error_code error;
  return fs::exists(entry / "device", error) && !IsEmptyPortSlot(entry);
}

std::set<std::string> ConsoleNames(const fs::path& sys_class_tty) {
  std::set<std::string> names;
  std::ifstream active(sys_class_tty / "console" / "active");
  for (std::string name; active >> name;) names.insert(name);
  return names;
}

// sysfs spells a '/' in a device name as '!'.
std::string DevName(std::string sysfs_name) {
  std::replace(sysfs_name.begin(), sysfs_name.end(), '!', '/');
  return sysfs_name;
}

fs::path Canonical(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

void AddByIdNames(const fs::path& by_id_dir, std::vector<SerialDevice>& devices) {
  for (const fs::path& link : Entries(by_id_dir)) {
    const fs::path target = Canonical(link);
    for (SerialDevice& device : devices) {
      if (Canonical(device.path) == target) device.by_id.push_back(link.string());
    }
  }
  for (SerialDevice& device : devices) std::sort(device.by_id.begin(), device.by_id.end());
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The value of the digit run `text` starts with, and the text after it.
std::pair<unsigned long long, std::string_view> TakeNumber(std::string_view text) {
  unsigned long long value = 0;
  const char* end = std::from_chars(text.data(), text.data() + text.size(), value).ptr;
  return {value, text.substr(static_cast<std::size_t>(end - text.data()))};
}

// "ttyS2" before "ttyS10", as a person reads them: runs of digits compare by their value.
bool NaturalLess(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (IsDigit(a.front()) && IsDigit(b.front())) {
      const auto [a_value, a_rest] = TakeNumber(a);
      const auto [b_value, b_rest] = TakeNumber(b);
      if (a_value != b_value) return a_value < b_value;
      a = a_rest;
      b = b_rest;
      continue;
    }
    if (a.front() != b.front()) return a.front() < b.front();
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  return a.size() < b.size();
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices(const DeviceListRoots& roots) {
  const fs::path sys_class_tty(roots.sys_class_tty);
  const std::set<std::string> consoles = ConsoleNames(sys_class_tty);
  std::vector<SerialDevice> devices;
  for (const fs::path& entry : Entries(sys_class_tty)) {
    if (!HasHardware(entry)) continue;
    const std::string name = DevName(entry.filename().string());
    devices.push_back({.path = (fs::path(roots.dev) / name).string(),
                       .by_id = {},
                       .is_console = consoles.contains(name)});
  }
  std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
    return NaturalLess(a.path, b.path);
  });
  AddByIdNames(roots.serial_by_id, devices);
  return devices;
}

}  // namespace line
