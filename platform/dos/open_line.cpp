#include "platform/dos/open_line.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "platform/line/host_serial_line.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "platform/line/remote_line.h"

namespace dos {

namespace {

// A line on the terminal the screen is drawn on would take the keys and scramble the screen.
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

platform::Result<std::unique_ptr<line::Line>> OpenLine(const LineChoice& choice,
                                                       std::string_view program_name) {
  using Opened = std::unique_ptr<line::Line>;
  switch (choice.kind) {
    case LineKind::kLoopback:
      return Opened(std::make_unique<line::LoopbackPlug>());
    case LineKind::kNone:
      return Opened(std::make_unique<line::NoLine>());
    case LineKind::kRemote: {
      auto remote = line::RemoteLine::Open(choice.remote);
      if (!remote) return platform::Refuse(remote.Why());
      return Opened(std::move(remote).Value());
    }
    case LineKind::kDevice:
      break;
  }
  if (IsOwnTerminal(choice.device)) {
    return platform::Refuse(choice.device + " is the terminal " + std::string(program_name) +
                            " runs in; name the serial device to test instead.");
  }
  auto device =
      line::HostSerialLine::Open(choice.device, {.program_name = std::string(program_name)});
  if (!device) return platform::Refuse(device.Why());
  return Opened(std::move(device).Value());
}

}  // namespace dos
