#pragma once
// Which USB serial adapter a device path leads to, so that a slow line's explanation can name
// the file that sets the adapter's latency timer.

#include <string>
#include <string_view>

namespace check {

inline constexpr std::string_view kUsbSerialDevices = "/sys/bus/usb-serial/devices";

// The kernel's name of the adapter behind `device` (ttyUSB0 for /dev/ttyUSB0 or for a
// /dev/serial/by-id link to it); empty when the device is no USB serial adapter.
std::string UsbSerialAdapterOf(const std::string& device,
                               std::string_view adapters = kUsbSerialDevices);

}  // namespace check
