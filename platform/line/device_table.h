#pragma once
// The table --list prints: each serial device on a line of its own, starting with
// its path (and why the program would refuse it, if it would), and below it, indented and
// labelled, what tells it apart from the others.

#include <span>
#include <string>

#include "platform/line/device_list.h"

namespace line {

std::string DeviceTable(std::span<const SerialDevice> devices);

}  // namespace line
