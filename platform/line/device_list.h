#pragma once
// The serial devices this host has, for the user to choose from: the ttys backed by hardware
// (built-in ports, USB adapters), with the stable /dev/serial/by-id names that lead to them.
// Found by reading sysfs and /dev only; no device is opened.

#include <string>
#include <vector>

namespace line {

struct SerialDevice {
  std::string path;                // "/dev/ttyUSB0"
  std::vector<std::string> by_id;  // "/dev/serial/by-id/usb-FTDI_...-port0", sorted
  bool is_console = false;         // named in the kernel's console list: refused by Open
};

// Where to look; tests point these at a tree of their own.
struct DeviceListRoots {
  std::string sys_class_tty = "/sys/class/tty";
  std::string dev = "/dev";
  std::string serial_by_id = "/dev/serial/by-id";
};

// In natural order of the path (ttyS2 before ttyS10). A tty counts when its sysfs entry has a
// `device` link; a built-in port slot that the kernel found no UART in (its `type` reads 0)
// does not.
std::vector<SerialDevice> ListSerialDevices(const DeviceListRoots& roots = {});

}  // namespace line
