#include "platform/dos/open_line.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"

namespace dos {

namespace {

// The terminal the program runs in is the user's own: as a line it would take their keys and
// write into their screen.
bool IsOwnTerminal(const std::string& device) {
  struct stat line_status {};
  struct stat terminal_status {};
  if (stat(device.c_str(), &line_status) != 0 || !S_ISCHR(line_status.st_mode)) return false;
  const bool controlling_terminal =
      major(line_status.st_rdev) == 5 && minor(line_status.st_rdev) == 0;
  return controlling_terminal ||
         (fstat(STDIN_FILENO, &terminal_status) == 0 && S_ISCHR(terminal_status.st_mode) &&
          terminal_status.st_rdev == line_status.st_rdev);
}

}  // namespace

std::unique_ptr<line::Line> OpenLine(const LineChoice& choice, std::string& error) {
  switch (choice.kind) {
    case LineKind::kLoopback:
      return std::make_unique<line::LoopbackPlug>();
    case LineKind::kNone:
      return std::make_unique<line::NoLine>();
    case LineKind::kDevice: {
      if (IsOwnTerminal(choice.device)) {
        error = choice.device +
                " is the terminal prostokat runs in; name the serial device to test instead.";
        return nullptr;
      }
      line::HostSerialLine::OpenFailure failure;
      auto device = line::HostSerialLine::Open(choice.device, failure);
      if (!device) error = failure.sentence;
      return device;
    }
  }
  return nullptr;
}

}  // namespace dos
