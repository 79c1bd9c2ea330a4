#pragma once
// The one place that decides whether a tty may be taken as a line, asked before every open of
// a device: at the start and at every reopen alike. Refused are the system console, the
// terminal the program itself is shown on (and /dev/tty, which leads there), and a tty that any
// process has as its controlling terminal: somebody's shell window, or a serial port a getty
// waits on for logins. None of them is opened: the tests read names, stat nodes and /proc only.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/device_identity.h"
#include "platform/line/terminal_holder.h"
#include "platform/result.h"

namespace line {

struct TtyAdmission {
  // The kernel's list of console devices.
  std::string console_active = std::string(kConsoleActiveList);
  // Where the processes are listed, for the controlling terminals they hold.
  std::string proc_root = "/proc";
  // The controlling terminals as read once for a start that opens many lines, all of whose
  // admissions share it; null: proc_root is read at each admission, as a reopen does.
  std::shared_ptr<const TerminalHolders> holders = nullptr;
  // The descriptors of the program's own terminal: standard input, output and error.
  std::vector<int> own_terminal = {0, 1, 2};
};

// Whether the device at `path` may be opened as a line. When it may, the device number it was
// admitted as (0 when the path names no character device yet: the open will say what it is).
platform::Result<dev_t> AdmitBeforeOpen(const std::string& path, const TtyAdmission& admission);

// Once `fd` is open on `path`: whether the device it reached may be kept. The same tests again,
// when it is not the device admitted before the open (the path was re-pointed in between).
platform::Status AdmitOpened(const std::string& path, dev_t admitted, int fd,
                             const TtyAdmission& admission);

}  // namespace line
