#include "platform/line/device_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace line {

namespace {

// With read(), not a stream: the first stream of a run sets up the C++ locales, which costs
// some hundreds of KiB of resident memory for one line of text.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[256];
  ssize_t count = 0;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

std::vector<std::string> ConsoleCandidates(const std::string& console_active) {
  std::vector<std::string> candidates = {"/dev/console", "/dev/tty0"};
  constexpr const char* kBlanks = " \t\n";
  const std::string names = ReadSmallFile(console_active);
  for (std::size_t at = names.find_first_not_of(kBlanks); at != std::string::npos;
       at = names.find_first_not_of(kBlanks, at)) {
    const std::size_t end = names.find_first_of(kBlanks, at);
    candidates.push_back("/dev/" + names.substr(at, end - at));
    at = end;
  }
  return candidates;
}

}  // namespace

DeviceIdentity IdentifyDevice(const std::string& name) {
  DeviceIdentity identity;
  identity.spelled = name;
  char buffer[PATH_MAX];
  if (realpath(name.c_str(), buffer) == nullptr) return identity;
  identity.resolved = true;
  identity.path = buffer;
  struct stat status {};
  if (stat(buffer, &status) == 0) {
    identity.file_system = status.st_dev;
    identity.inode = status.st_ino;
    if (S_ISCHR(status.st_mode)) identity.character_device = status.st_rdev;
  }
  return identity;
}

bool SameFile(const DeviceIdentity& a, const DeviceIdentity& b) {
  return a.resolved && b.resolved &&
         (a.path == b.path ||
          (a.inode != 0 && a.file_system == b.file_system && a.inode == b.inode));
}

bool SameDevice(const DeviceIdentity& a, const DeviceIdentity& b) {
  if (a.spelled == b.spelled) return true;
  return SameFile(a, b) || (a.resolved && b.resolved && a.character_device != 0 &&
                            a.character_device == b.character_device);
}

std::optional<std::size_t> DeviceNames::Add(const std::string& name) {
  const std::size_t position = added_++;
  // The first of these lookups to know the name, or the name remembered in each of them.
  std::optional<std::size_t> earlier;
  const auto remember = [&](auto& index, const auto& key) {
    const auto [at, added] = index.try_emplace(key, position);
    if (!added && !earlier) earlier = at->second;
  };
  remember(by_spelling_, name);
  const DeviceIdentity identity = IdentifyDevice(name);
  if (identity.resolved) {
    remember(by_path_, identity.path);
    if (identity.inode != 0) remember(by_file_, std::pair{identity.file_system, identity.inode});
    if (identity.character_device != 0) {
      remember(by_character_device_, identity.character_device);
    }
  }
  return earlier;
}

bool NameSameDevice(const std::string& a, const std::string& b) {
  return SameDevice(IdentifyDevice(a), IdentifyDevice(b));
}

bool IsSystemConsole(const std::string& path, const std::string& console_active) {
  const DeviceIdentity device = IdentifyDevice(path);
  if (!device.resolved) return false;
  for (const std::string& candidate : ConsoleCandidates(console_active)) {
    if (SameFile(device, IdentifyDevice(candidate))) return true;
  }
  return false;
}

}  // namespace line
