#include "platform/line/device_list.h"

#include <sys/sysmacros.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The first line of a sysfs attribute, without its newline; empty where there is none.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string value;
  std::getline(in, value);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
    value.pop_back();
  }
  return value;
}

// A whole decimal number and nothing else.
std::optional<unsigned> Number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<unsigned> NumberAttribute(const fs::path& file) { return Number(Attribute(file)); }

// The serial core keeps a slot for every possible built-in port; PORT_UNKNOWN (0) means no
// UART answered there.
bool IsEmptyPortSlot(const fs::path& entry) { return NumberAttribute(entry / "type") == 0; }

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

std::string SysfsName(std::string dev_name) {
  std::replace(dev_name.begin(), dev_name.end(), '/', '!');
  return dev_name;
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

// The tty's device and the two levels above it, nearest first: the USB device with the ids and
// names is the parent of the interface (cdc_acm) or the grandparent of a port below the
// interface (usb-serial drivers such as ftdi_sio); a built-in UART's device is the grandparent of
// the serial core's own port device on newer kernels.
std::vector<fs::path> HardwareLevels(const fs::path& device) {
  std::vector<fs::path> levels;
  for (fs::path dir = device; levels.size() < 3 && dir.has_relative_path();
       dir = dir.parent_path()) {
    levels.push_back(dir);
  }
  return levels;
}

// The driver that runs the hardware, not the serial core's port and controller drivers (bus
// serial-base), which every built-in port has alike.
std::string DriverOf(const std::vector<fs::path>& levels) {
  for (const fs::path& dir : levels) {
    std::error_code error;
    const fs::path driver = fs::read_symlink(dir / "driver", error);
    if (error) continue;
    if (driver.parent_path().parent_path().filename() == "serial-base") continue;
    return driver.filename().string();
  }
  return "";
}

std::optional<UsbAdapter> UsbAdapterOf(const std::vector<fs::path>& levels) {
  for (const fs::path& dir : levels) {
    const std::string vendor_id = Attribute(dir / "idVendor");
    if (vendor_id.empty()) continue;
    return UsbAdapter{.vendor_id = vendor_id,
                      .product_id = Attribute(dir / "idProduct"),
                      .manufacturer = Attribute(dir / "manufacturer"),
                      .product = Attribute(dir / "product"),
                      .serial = Attribute(dir / "serial")};
  }
  return std::nullopt;
}

// What sysfs says of the hardware behind the tty `entry`: its driver, its USB adapter, and the
// latency timer of a driver that has one (ftdi_sio).
void AddHardwareDetails(const fs::path& entry, SerialDevice& device) {
  std::error_code error;
  const fs::path hardware = fs::canonical(entry / "device", error);
  if (error) return;
  const std::vector<fs::path> levels = HardwareLevels(hardware);
  device.driver = DriverOf(levels);
  device.usb = UsbAdapterOf(levels);
  const fs::path latency_file = entry / "device" / "latency_timer";
  if (const auto milliseconds = NumberAttribute(latency_file)) {
    device.latency_timer = LatencyTimer{static_cast<int>(*milliseconds), latency_file.string()};
  }
}

// The device number sysfs gives a tty in its `dev` file, "MAJOR:MINOR".
std::optional<dev_t> DeviceNumber(const fs::path& entry) {
  const std::string text = Attribute(entry / "dev");
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto device_major = Number(std::string_view(text).substr(0, colon));
  const auto device_minor = Number(std::string_view(text).substr(colon + 1));
  if (!device_major || !device_minor) return std::nullopt;
  return makedev(*device_major, *device_minor);
}

// The tty `entry` of sysfs: its node, and what sysfs and udev say of it; not who has it as a
// terminal or open, which /proc tells.
SerialDevice DescribeTty(const fs::path& entry, const DeviceListRoots& roots,
                         const std::set<std::string>& consoles, bool modem_manager_runs) {
  const std::string name = DevName(entry.filename().string());
  SerialDevice device;
  device.path = (fs::path(roots.dev) / name).string();
  device.is_console = consoles.contains(name);
  AddHardwareDetails(entry, device);
  if (modem_manager_runs && device.usb) {
    const auto number = DeviceNumber(entry);
    device.modem_manager_may_probe = !number || !ModemManagerIgnores(*number, roots.udev_data);
  }
  return device;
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

std::optional<Refusal> RefusalOf(const SerialDevice& device) {
  if (device.is_console) return Refusal::kConsole;
  if (device.terminal_of) return Refusal::kTerminal;
  if (!device.opened_by.empty()) return Refusal::kInUse;
  return std::nullopt;
}

std::vector<SerialDevice> ListSerialDevices(const DeviceListRoots& roots) {
  const fs::path sys_class_tty(roots.sys_class_tty);
  const std::set<std::string> consoles = ConsoleNames(sys_class_tty);
  const bool modem_manager_runs = ModemManagerRuns(roots.proc);
  std::vector<SerialDevice> devices;
  std::vector<std::optional<dev_t>> numbers;  // each device's, in the same order
  for (const fs::path& entry : Entries(sys_class_tty)) {
    if (!HasHardware(entry)) continue;
    devices.push_back(DescribeTty(entry, roots, consoles, modem_manager_runs));
    numbers.push_back(DeviceNumber(entry));
  }
  // Who has them as a terminal or open: /proc read once for all of them, not once for each.
  std::vector<dev_t> known;
  for (const auto& number : numbers) {
    if (number) known.push_back(*number);
  }
  const TerminalHolders terminals = TerminalHolders::Read(roots.proc);
  const auto holders = ProcessesWithDevicesOpen(known, roots.proc);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!numbers[i]) continue;
    devices[i].terminal_of = terminals.Of(*numbers[i]);
    devices[i].opened_by = holders.at(*numbers[i]).processes;
  }
  std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
    return NaturalLess(a.path, b.path);
  });
  AddByIdNames(roots.serial_by_id, devices);
  return devices;
}

std::optional<SerialDevice> DescribeSerialDevice(const std::string& path, bool modem_manager_runs,
                                                 const DeviceListRoots& roots) {
  const fs::path dev = Canonical(roots.dev);
  const fs::path node = Canonical(path).lexically_relative(dev);
  if (node.empty() || *node.begin() == "..") return std::nullopt;
  const fs::path entry = fs::path(roots.sys_class_tty) / SysfsName(node.string());
  if (!HasHardware(entry)) return std::nullopt;
  return DescribeTty(entry, roots, ConsoleNames(roots.sys_class_tty), modem_manager_runs);
}

}  // namespace line
