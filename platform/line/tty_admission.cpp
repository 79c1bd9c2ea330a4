#include "platform/line/tty_admission.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/line/open_failure.h"

namespace line {

namespace {

// /dev/tty: whatever terminal the opening process has, which is ours.
constexpr unsigned kControllingTtyMajor = 5;
constexpr unsigned kControllingTtyMinor = 0;

// A standard stream is our terminal only where it is a tty: one from /dev/null, as a CI job
// gives, makes /dev/null no terminal of ours.
bool IsOwnTerminal(dev_t device, const TtyAdmission& admission) {
  if (device == makedev(kControllingTtyMajor, kControllingTtyMinor)) return true;
  for (const int fd : admission.own_terminal) {
    struct stat terminal {};
    if (fstat(fd, &terminal) == 0 && S_ISCHR(terminal.st_mode) && terminal.st_rdev == device &&
        isatty(fd)) {
      return true;
    }
  }
  return false;
}

platform::Status AdmitDevice(const std::string& path, dev_t device, const TtyAdmission& admission) {
  if (IsOwnTerminal(device, admission)) return OpenFailure(path, OpenFault::kOwnTerminal);
  const auto holder = admission.holders ? admission.holders->Of(device)
                                        : ProcessHoldingTerminal(device, admission.proc_root);
  if (holder) {
    return platform::Refuse(HeldTerminalSentence(path, holder->pid, holder->command));
  }
  return platform::Done{};
}

}  // namespace

platform::Result<dev_t> AdmitBeforeOpen(const std::string& path, const TtyAdmission& admission) {
  if (IsSystemConsole(path, admission.console_active)) {
    return OpenFailure(path, OpenFault::kSystemConsole);
  }
  struct stat node {};
  if (stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return dev_t{0};
  if (auto admitted = AdmitDevice(path, node.st_rdev, admission); !admitted) {
    return admitted.Refused();
  }
  return node.st_rdev;
}

platform::Status AdmitOpened(const std::string& path, dev_t admitted, int fd,
                             const TtyAdmission& admission) {
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev == admitted) {
    return platform::Done{};
  }
  return AdmitDevice(path, opened.st_rdev, admission);
}

}  // namespace line
