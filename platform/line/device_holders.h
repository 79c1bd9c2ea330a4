#pragma once
// Which processes have a device open, found by reading /proc only: each process's descriptor
// links are stat'ed, nothing is opened. What names a program that keeps a line busy, and tells
// a line that nobody has open from one that somebody does.

#include <sys/types.h>

#include <map>
#include <span>
#include <string>
#include <vector>

namespace line {

struct DeviceHolder {
  int pid;
  std::string command;  // /proc/PID/comm: "minicom", "python3"
};

struct DeviceHolders {
  std::vector<DeviceHolder> processes;  // lowest pid first, each once
  // False when the descriptors of some process could not be read (another user's, unless we
  // are root): an empty list then does not mean that nobody has the device open.
  bool all_seen = true;
};

// The processes with a descriptor open on the character device `device` (a st_rdev), this one
// among them. `proc_root` is where the processes are listed; tests point it at a tree of their
// own.
DeviceHolders ProcessesWithDeviceOpen(dev_t device, const std::string& proc_root = "/proc");

// The same for each of `devices`, from one pass over the processes: a list of every serial
// device of the machine asks it once, where a pass for each would read every process's
// descriptors as many times over.
std::map<dev_t, DeviceHolders> ProcessesWithDevicesOpen(std::span<const dev_t> devices,
                                                       const std::string& proc_root = "/proc");

}  // namespace line
