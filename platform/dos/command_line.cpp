#include "platform/dos/command_line.h"

#include <string_view>

namespace dos {

namespace {

PlatformOptions DefaultOptions() {
  PlatformOptions options;
  options.com[0] = {LineKind::kDevice, std::string(kDefaultCom1Device), false};
  options.com[1] = {LineKind::kDevice, std::string(kDefaultCom2Device), false};
  return options;
}

// "--comN=LINE" -> the port index 0..3 and the value; nullopt when `argument` is no such option.
std::optional<std::pair<int, std::string_view>> ComOption(std::string_view argument) {
  constexpr std::string_view kPrefix = "--com";
  if (!argument.starts_with(kPrefix) || argument.size() < kPrefix.size() + 2) return std::nullopt;
  const char digit = argument[kPrefix.size()];
  if (digit < '1' || digit > '4' || argument[kPrefix.size() + 1] != '=') return std::nullopt;
  return std::pair{digit - '1', argument.substr(kPrefix.size() + 2)};
}

// "--check" among the options, before any "--": the whole command line is the check's.
bool IsLineCheck(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "--check") return true;
  }
  return false;
}

}  // namespace

LineChoice ParseLine(std::string_view value) {
  if (value == "loopback") return {LineKind::kLoopback, "", true};
  if (value == "none") return {LineKind::kNone, "", true};
  return {LineKind::kDevice, std::string(value), true};
}

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments) {
  PlatformOptions options = DefaultOptions();
  options.check = IsLineCheck(arguments);
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (options_ended || !argument.starts_with("--")) {
      options.program_arguments.push_back(argument);
    } else if (argument == "--check") {
      continue;
    } else if (argument == "--") {
      options_ended = true;
      // The check reads its own words, and knows from this one where its options end.
      if (options.check) options.program_arguments.push_back(argument);
    } else if (argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--list") {
      options.list = true;
    } else if (const auto com = ComOption(argument)) {
      if (com->second.empty()) {
        return {std::nullopt, "option " + argument.substr(0, 7) +
                                  " needs a line: a device path, loopback or none."};
      }
      options.com[com->first] = ParseLine(com->second);
    } else if (options.check) {
      options.program_arguments.push_back(argument);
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
         "       prostokat --check [--passes=N|--seconds=S] [--json] [--comN=LINE...] [LINE...]\n"
         "       prostokat --list | --help | --version\n"
         "\n"
         "Sends bursts of a square wave (the byte 0x55, 9600 bit/s 8N1) on a serial port every\n"
         "10 ms and reports on the bottom row whether it comes back (\"Wysyłanie pzebiegu na\n"
         "COM-1\"), nothing comes back (\"ZWARCIE na przewodzie sygnałowym\") or zeros come\n"
         "back (\"Sterownik nieznany lub błąd komunikacji\").\n"
         "\n"
         "  -1, -2         drive COM1 (the default) or COM2\n"
         "  --comN=LINE    what COM port N is wired to: a serial device path such as\n"
         "                 /dev/ttyUSB0, `loopback` (a built-in plug that returns what is sent)\n"
         "                 or `none`; COM1 defaults to " +
         std::string(kDefaultCom1Device) + ", COM2 to " + std::string(kDefaultCom2Device) +
         "\n"
         "  --check        the line check without a screen, on every LINE named, for\n"
         "                 scripts: --passes=N (default 100, 0 until interrupted) or\n"
         "                 --seconds=S, a pass every 10 ms; --json for JSON Lines; exit\n"
         "                 code 0 when every pass of every line was Sending, 1 otherwise\n"
         "  --list         list this machine's serial devices and exit\n"
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "Keys: 1 pause (up to 30 s), 3 speed, 4 frequency, 5 duty, 6 port preview,\n"
         "      Esc, q or Q quit.\n"
         "\n"
         "Examples: prostokat --com1=loopback\n"
         "          prostokat --check --seconds=5 --json /dev/ttyUSB0 /dev/ttyUSB1 > check.jsonl\n";
}

}  // namespace dos
