#pragma once
// The platform's own options, taken out of the command line before the program sees it, so the
// program's rule for its first argument ("-1" or "-2") stands as it is.
//
//   prostokat [--com1=LINE] ... [--com4=LINE] [--list] [--help] [--version] [--] [program args]
//
// LINE is a device path, rfc2217://HOST:PORT, tcp://HOST:PORT, `loopback` or `none`.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/remote_name.h"

namespace dos {

// The devices COM1 and COM2 are wired to unless the command line says otherwise: the first two
// serial ports of a PC.
inline constexpr std::string_view kDefaultCom1Device = "/dev/ttyS0";
inline constexpr std::string_view kDefaultCom2Device = "/dev/ttyS1";

enum class LineKind { kDevice, kRemote, kLoopback, kNone };

struct LineChoice {
  LineKind kind = LineKind::kNone;
  std::string device;       // with kDevice
  line::RemoteName remote;  // with kRemote
  bool given = false;       // named on the command line, not a default
};

struct PlatformOptions {
  std::array<LineChoice, 4> com;  // COM1..COM4
  bool help = false;
  bool version = false;
  bool list = false;
  std::vector<std::string> program_arguments;  // what the program sees, in order
};

struct ParsedCommandLine {
  std::optional<PlatformOptions> options;
  std::string error;  // one sentence when options is empty
};

// `arguments` excludes the program name.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments);

// The COM port (1 or 2) the program drives for these arguments: its own rule, "-2" as the first
// argument picks COM2 and anything else COM1. Only the lines the program can reach are opened,
// so a default device that this machine lacks does not stop a run that never uses it.
int ComPortOfProgram(const std::vector<std::string>& program_arguments);

std::string UsageText();

}  // namespace dos
