#include "platform/dos/command_line.h"

#include <string_view>

namespace dos {

namespace {

constexpr std::string_view kLineForms =
    "a device path, rfc2217://HOST:PORT, tcp://HOST:PORT, "
    "loopback or none";

PlatformOptions DefaultOptions() {
  PlatformOptions options;
  options.com[0] = {LineKind::kDevice, std::string(kDefaultCom1Device), {}, false};
  options.com[1] = {LineKind::kDevice, std::string(kDefaultCom2Device), {}, false};
  return options;
}

// A name written as a URL is a port on another host or a mistake, never a file.
platform::Result<LineChoice> ParseLine(std::string_view value) {
  if (value == "loopback") return LineChoice{LineKind::kLoopback, "", {}, true};
  if (value == "none") return LineChoice{LineKind::kNone, "", {}, true};
  if (!line::LooksLikeRemoteName(value)) {
    return LineChoice{LineKind::kDevice, std::string(value), {}, true};
  }
  auto remote = line::ParseRemoteName(value);
  if (!remote) return platform::Refuse(remote.Why());
  return LineChoice{LineKind::kRemote, "", std::move(remote).Value(), true};
}

// "--comN=LINE" -> the port index 0..3 and the value; nullopt when `argument` is no such option.
std::optional<std::pair<int, std::string_view>> ComOption(std::string_view argument) {
  constexpr std::string_view kPrefix = "--com";
  if (!argument.starts_with(kPrefix) || argument.size() < kPrefix.size() + 2) return std::nullopt;
  const char digit = argument[kPrefix.size()];
  if (digit < '1' || digit > '4' || argument[kPrefix.size() + 1] != '=') return std::nullopt;
  return std::pair{digit - '1', argument.substr(kPrefix.size() + 2)};
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments) {
  PlatformOptions options = DefaultOptions();
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (options_ended || !argument.starts_with("--")) {
      options.program_arguments.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (const auto com = ComOption(argument)) {
      if (com->second.empty()) {
        return {std::nullopt, "option " + argument.substr(0, 7) +
                                  " needs a line: " + std::string(kLineForms) + "."};
      }
      auto choice = ParseLine(com->second);
      if (!choice) return {std::nullopt, choice.Why()};
      options.com[com->first] = std::move(choice).Value();
    } else {
      return {std::nullopt, "unknown option " + argument + "; see prostokat --help."};
    }
  }
  return {options, ""};
}

int ComPortOfProgram(const std::vector<std::string>& program_arguments) {
  return !program_arguments.empty() && program_arguments.front() == "-2" ? 2 : 1;
}

std::string UsageText() {
  return "Usage: prostokat [--com1=LINE] [--com2=LINE] [--com3=LINE] [--com4=LINE] [-1|-2]\n"
         "       prostokat --list | --help | --version\n"
         "\n"
         "Sends bursts of a square wave (the byte 0x55, 9600 bit/s 8N1) on a serial port every\n"
         "10 ms and reports on the bottom row whether it comes back (\"Wysyłanie pzebiegu na\n"
         "COM-1\"), nothing comes back (\"ZWARCIE na przewodzie sygnałowym\") or zeros come\n"
         "back (\"Sterownik nieznany lub błąd komunikacji\").\n"
         "\n"
         "  -1, -2         drive COM1 (the default) or COM2\n"
         "  --comN=LINE    what COM port N is wired to: a serial device path such as\n"
         "                 /dev/ttyUSB0; rfc2217://HOST:PORT, a port on another host behind\n"
         "                 ser2net's telnet(rfc2217) accepter or a terminal server, which is\n"
         "                 given the speed, framing, DTR/RTS and break; tcp://HOST:PORT, the\n"
         "                 bytes alone (IPv6 as [::1]:PORT); `loopback` (a built-in plug that\n"
         "                 returns what is sent) or `none`.\n"
         "                 COM1 defaults to " +
         std::string(kDefaultCom1Device) + ", COM2 to " + std::string(kDefaultCom2Device) +
         "\n"
         "  --list         list this machine's serial devices and exit\n"
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "Keys: 1 pause (up to 30 s), 3 speed, 4 frequency, 5 duty, 6 port preview,\n"
         "      Esc, q or Q quit.\n"
         "\n"
         "Examples: prostokat --com1=loopback\n"
         "          prostokat --com1=rfc2217://lab-pc:7704\n";
}

}  // namespace dos
