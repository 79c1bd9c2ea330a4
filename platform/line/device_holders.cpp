#include "platform/line/device_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <set>
#include <string_view>

#include "platform/line/process_list.h"

namespace line {

namespace {

// A process that ended while we looked has nothing open; one we may not look into might.
bool Vanished(int error) { return error == ENOENT || error == ESRCH; }

// The character device that descriptor link `name` in the open fd directory leads to, if it
// leads to one. Sockets, pipes and anonymous files, most of any process's descriptors, name no
// path and are passed over unstat'ed. The stat asks for the type alone and takes what the kernel
// has cached, so a file on a server that does not answer cannot hold the scan up.
std::optional<dev_t> CharacterDeviceOf(int fd_directory, const char* name) {
  std::array<char, 8> start{};
  const ssize_t length = readlinkat(fd_directory, name, start.data(), start.size());
  if (length <= 0 || start[0] != '/') return std::nullopt;
  struct statx status {};
  if (statx(fd_directory, name, AT_STATX_DONT_SYNC, STATX_TYPE, &status) != 0) return std::nullopt;
  if (!S_ISCHR(status.stx_mode)) return std::nullopt;
  return makedev(status.stx_rdev_major, status.stx_rdev_minor);
}

std::string CommandOf(const std::string& process_directory) {
  std::array<char, 64> buffer{};
  const int fd = open((process_directory + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t count = read(fd, buffer.data(), buffer.size());
  close(fd);
  if (count <= 0) return {};
  std::string command(buffer.data(), static_cast<std::size_t>(count));
  if (command.ends_with('\n')) command.pop_back();
  return command;
}

// Which of `wanted` the process has open, into `found`; false when its descriptors could not be
// read.
bool OpenOf(const std::string& process_directory, const std::set<dev_t>& wanted,
            std::set<dev_t>& found, bool& vanished) {
  const Directory descriptors(opendir((process_directory + "/fd").c_str()));
  if (!descriptors) {
    vanished = Vanished(errno);
    return false;
  }
  const int fd_directory = dirfd(descriptors.get());
  while (const dirent* entry = readdir(descriptors.get())) {
    if (entry->d_name[0] == '.') continue;
    const auto device = CharacterDeviceOf(fd_directory, entry->d_name);
    if (device && wanted.contains(*device)) found.insert(*device);
    if (found.size() == wanted.size()) break;
  }
  return true;
}

}  // namespace

std::map<dev_t, DeviceHolders> ProcessesWithDevicesOpen(std::span<const dev_t> devices,
                                                       const std::string& proc_root) {
  const std::set<dev_t> wanted(devices.begin(), devices.end());
  std::map<dev_t, DeviceHolders> holders;
  for (const dev_t device : wanted) holders[device];
  bool all_seen = true;
  const bool listed = ForEachProcess(proc_root, [&](int pid, std::string_view name) {
    const std::string process_directory = proc_root + "/" + std::string(name);
    std::set<dev_t> found;
    bool vanished = false;
    if (!OpenOf(process_directory, wanted, found, vanished)) {
      all_seen = all_seen && vanished;
      return;
    }
    if (found.empty()) return;
    const std::string command = CommandOf(process_directory);
    for (const dev_t device : found) holders[device].processes.push_back({pid, command});
  });
  for (auto& [device, of_device] : holders) {
    of_device.all_seen = listed && all_seen;
    std::sort(of_device.processes.begin(), of_device.processes.end(),
              [](const DeviceHolder& a, const DeviceHolder& b) { return a.pid < b.pid; });
  }
  return holders;
}

DeviceHolders ProcessesWithDeviceOpen(dev_t device, const std::string& proc_root) {
  return ProcessesWithDevicesOpen(std::span(&device, 1), proc_root)[device];
}

}  // namespace line
