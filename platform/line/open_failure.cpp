#include "platform/line/open_failure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/os_error.h"

namespace line {

namespace {

using platform::Hint;

platform::Refusal OsErrorFailure(const std::string& path, int os_error) {
  switch (os_error) {
    case ENOENT:
    case ENOTDIR:
      return platform::Refuse(path + " does not exist", Hint::kListDevices);
    case ENXIO:
    case ENODEV:
      return platform::Refuse(path + " has no device behind it (unplugged?); plug it in",
                              Hint::kListDevices);
    case EACCES:
    case EPERM:
      return platform::Refuse(
          path +
          ": permission denied; add yourself to the dialout group (sudo usermod -aG dialout "
          "$USER) and log in again.");
    case EBUSY:
    case EWOULDBLOCK:
      return platform::Refuse(path + " is in use by another program; close it and try again.");
    case ENOTTY:
    case EISDIR:
      return platform::Refuse(path + " is not a serial device", Hint::kListDevices);
    case EIO:
      return platform::Refuse(
          path +
          " does not answer (input/output error); check that the adapter is plugged in and "
          "try again.");
    default:
      return platform::Refuse(path + " cannot be opened (" + platform::OsErrorReason(os_error) +
                              "); check the device and try again.");
  }
}

// "process 812 (minicom)", "processes 812 (minicom) and 815 (sh)"; beyond three, how many more.
std::string NameHolders(const std::vector<DeviceHolder>& holders) {
  constexpr std::size_t kNamed = 3;
  std::string names = holders.size() == 1 ? "process " : "processes ";
  const std::size_t named = std::min(holders.size(), kNamed);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) names += i + 1 < named || holders.size() > kNamed ? ", " : " and ";
    names += std::to_string(holders[i].pid) + " (" + holders[i].command + ")";
  }
  if (holders.size() > kNamed) names += " and " + std::to_string(holders.size() - kNamed) + " more";
  return names;
}

}  // namespace

platform::Refusal OpenFailure(const std::string& path, OpenFault fault, int os_error) {
  switch (fault) {
    case OpenFault::kSystemConsole:
      return platform::Refuse(
          path +
              " is the system console; refusing to use it, because the machine's own messages "
              "and logins run on it; choose another device or loopback",
          Hint::kListDevices);
    case OpenFault::kOwnTerminal:
      return platform::Refuse(path +
                              " is the terminal this program runs in; name the serial device to "
                              "test instead.");
    case OpenFault::kOsError:
      break;
  }
  return OsErrorFailure(path, os_error);
}

std::string HeldTerminalSentence(const std::string& path, int pid, const std::string& command) {
  return path + " is the terminal of process " + std::to_string(pid) + " (" + command +
         "); it is not a free serial line.";
}

std::string KeptDeviceSentence(const std::string& path, Keeping keeping,
                               const DeviceHolders& holders, bool pty) {
  const bool exclusive = keeping == Keeping::kExclusiveUse;
  if (exclusive && holders.processes.empty() && holders.all_seen) {
    return path + " was left in exclusive use by a program that has ended, and no process has it " +
           (pty ? "open; restart the program that made this pty, which makes it anew."
                : "open; unplug it and plug it in again.");
  }
  std::string sentence =
      path + (exclusive ? " is in exclusive use" : " is in use") + " by another program";
  if (!holders.processes.empty()) sentence += ", " + NameHolders(holders.processes);
  return sentence + "; close it and try again.";
}

platform::Refusal NotASerialLine(const std::string& path, TtyKind kind) {
  switch (kind) {
    case TtyKind::kPtyMultiplexer:
      return platform::Refuse(path +
                                  " is the pty multiplexer, not a serial device: every open of it "
                                  "makes a new pty; name the /dev/pts/N side of a pty instead",
                              Hint::kListDevices);
    case TtyKind::kPtyMaster:
      return platform::Refuse(path + " is the master side of a pty, not a serial device",
                              Hint::kListDevices);
    case TtyKind::kVirtualConsole:
      return platform::Refuse(path + " is a virtual console, not a serial device",
                              Hint::kListDevices);
    case TtyKind::kSerialLine:
      break;
  }
  return platform::Refuse(path + " is not a serial device", Hint::kListDevices);
}

}  // namespace line
