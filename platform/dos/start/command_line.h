#pragma once
// The platform's own options, taken out of the command line before the program sees it, so the
// program's own rules for its arguments stand as they are.
//
//   NAME [--com1=LINE] ... [--com4=LINE] [--help] [--version] [--] [program args]
//   NAME --list [--json|--paths]
//
// A program that reads options of its own (the line check) gets every word that is none of
// these, in order, "--" and what follows it included.
//
// LINE is a device path, rfc2217://HOST:PORT, tcp://HOST:PORT, `loopback` or `none`.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/remote_name.h"
#include "platform/result.h"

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

// What LINE names, as given to --comN= or to the line check; marked as given. Refused with
// the sentence for a remote name written wrong.
platform::Result<LineChoice> ParseLine(std::string_view value);

// The line as the user named it, for the sentences and reports about it: the device path, the
// remote name as given, loopback or none.
std::string LineName(const LineChoice& choice);

// How --list prints the devices: the table for a person, JSON Lines, or the free devices' paths.
enum class ListForm { kTable, kJson, kPaths };

struct PlatformOptions {
  std::array<LineChoice, 4> com;  // COM1..COM4
  bool help = false;
  bool version = false;
  bool list = false;
  ListForm list_form = ListForm::kTable;
  std::vector<std::string> program_arguments;  // what the program sees, in order
};

// Whether the program reads options of its own, or every option is the platform's.
enum class ProgramOptions { kNone, kOwn };

// `arguments` excludes the program name. Refused, pointing to the program's --help, for an option
// of the platform's that it does not know (unless the program reads options of its own), that
// lacks its value, or that goes only with another one (--json and --paths with --list, and not
// both).
platform::Result<PlatformOptions> ParseCommandLine(
    std::span<const std::string> arguments, ProgramOptions program_options = ProgramOptions::kNone);

}  // namespace dos
