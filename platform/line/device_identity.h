#pragma once
// Whether two names lead to one device: the same file, symlinks followed, or two nodes of one
// character device. A name is resolved once; a start given thousands of names compares each
// with all the others by what it resolved to, in one lookup, never by resolving them in pairs.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace line {

// Where the kernel names the devices that carry the system console ("tty0 ttyS0").
inline constexpr std::string_view kConsoleActiveList = "/sys/class/tty/console/active";

// What a name leads to, read once. Only resolves the name and stats it; opens nothing.
struct DeviceIdentity {
  std::string spelled;    // the name as given
  bool resolved = false;  // it leads to a file; the rest is known only then
  std::string path;       // symlinks followed
  dev_t file_system = 0;
  ino_t inode = 0;
  dev_t character_device = 0;  // what a character device node stands for; 0 for other files
};

DeviceIdentity IdentifyDevice(const std::string& name);

// Equal paths, or one file reached by two names (a hard link, a bind mount).
bool SameFile(const DeviceIdentity& a, const DeviceIdentity& b);

// One device: names spelled the same, the same file, or nodes of one character device. A name
// that does not resolve is the same only as one spelled the same.
bool SameDevice(const DeviceIdentity& a, const DeviceIdentity& b);

// Whether `a` and `b` lead to one device: the same file, symlinks followed, or two nodes of one
// character device. Paths that do not resolve are the same when they are spelled the same.
// Many names are compared with DeviceNames, which resolves each once.
bool NameSameDevice(const std::string& a, const std::string& b);

// Whether `path`, symlinks followed, is the system console: one of the devices named in
// `console_active` (each name N meaning /dev/N), /dev/console or /dev/tty0. Only resolves names
// and stats them; opens nothing. A path that does not resolve is not the console (opening it
// will tell the user what is wrong).
bool IsSystemConsole(const std::string& path,
                     const std::string& console_active = std::string(kConsoleActiveList));

// Names taken one by one, each told which earlier one leads to its device, if any.
class DeviceNames {
 public:
  // The position, counted from 0 in the order added, of an earlier name of the device `name`
  // leads to; nullopt when there is none. `name` counts as added either way.
  std::optional<std::size_t> Add(const std::string& name);

 private:
  std::size_t added_ = 0;
  std::unordered_map<std::string, std::size_t> by_spelling_;
  std::unordered_map<std::string, std::size_t> by_path_;
  std::map<std::pair<dev_t, ino_t>, std::size_t> by_file_;
  std::unordered_map<dev_t, std::size_t> by_character_device_;
};

}  // namespace line
