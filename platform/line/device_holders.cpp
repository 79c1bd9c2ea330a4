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
#include <string_view>

#include "platform/line/process_list.h"

namespace line {

namespace {

// A process that ended while we looked has nothing open; one we may not look into might.
bool Vanished(int error) { return error == ENOENT || error == ESRCH; }

// Whether descriptor link `name` in the open fd directory leads to `device`. Sockets, pipes and
// anonymous files, most of any process's descriptors, name no path and are passed over unstat'ed.
// The stat asks for the type alone and takes what the kernel has cached, so a file on a server
// that does not answer cannot hold the scan up.
bool LeadsTo(int fd_directory, const char* name, dev_t device) {
  std::array<char, 8> start{};
  const ssize_t length = readlinkat(fd_directory, name, start.data(), start.size());
  if (length <= 0 || start[0] != '/') return false;
  struct statx status {};
  if (statx(fd_directory, name, AT_STATX_DONT_SYNC, STATX_TYPE, &status) != 0) return false;
  return S_ISCHR(status.stx_mode) &&
         makedev(status.stx_rdev_major, status.stx_rdev_minor) == device;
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

// nullopt: the process's descriptors could not be read.
std::optional<bool> HasOpen(const std::string& process_directory, dev_t device, bool& vanished) {
  const Directory descriptors(opendir((process_directory + "/fd").c_str()));
  if (!descriptors) {
    vanished = Vanished(errno);
    return std::nullopt;
  }
  const int fd_directory = dirfd(descriptors.get());
  while (const dirent* entry = readdir(descriptors.get())) {
    if (entry->d_name[0] != '.' && LeadsTo(fd_directory, entry->d_name, device)) return true;
  }
  return false;
}

}  // namespace

DeviceHolders ProcessesWithDeviceOpen(dev_t device, const std::string& proc_root) {
  DeviceHolders holders;
  holders.all_seen = ForEachProcess(proc_root, [&](int pid, std::string_view name) {
    const std::string process_directory = proc_root + "/" + std::string(name);
    bool vanished = false;
    const auto has_open = HasOpen(process_directory, device, vanished);
    if (!has_open) {
      holders.all_seen = holders.all_seen && vanished;
    } else if (*has_open) {
      holders.processes.push_back({pid, CommandOf(process_directory)});
    }
  });
  std::sort(holders.processes.begin(), holders.processes.end(),
            [](const DeviceHolder& a, const DeviceHolder& b) { return a.pid < b.pid; });
  return holders;
}

}  // namespace line
