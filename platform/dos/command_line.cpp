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

LineChoice ParseLine(std::string_view value) {
  if (value == "loopback") return {LineKind::kLoopback, "", true};
  if (value == "none") return {LineKind::kNone, "", true};
  return {LineKind::kDevice, std::string(value), true};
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
                                  " needs a line: a device path, loopback or none."};
      }
      options.com[com->first] = ParseLine(com->second);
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
         "Sends bursts of a square wave (the byte 0x55, 9600 bit/s 8N1) on a serial\n"
         "port every 10 ms and reports on the bottom row whether it comes back\n"
         "(\"Wysyłanie pzebiegu na COM-1\"), nothing comes back (\"ZWARCIE na przewodzie\n"
         "sygnałowym\") or zeros come back (\"Sterownik nieznany lub błąd komunikacji\").\n"
         "\n"
         "  -1, -2       drive COM1 (the default) or COM2: the first argument that is\n"
         "               not a -- option counts, and anything else there means COM1\n"
         "  --comN=LINE  what COM port N is wired to: a serial device path such as\n"
         "               /dev/ttyUSB0, `loopback` (a built-in plug that returns what is\n"
         "               sent) or `none`; COM1 defaults to " +
         std::string(kDefaultCom1Device) + ",\n               COM2 to " +
         std::string(kDefaultCom2Device) +
         "\n"
         "  --list       list this machine's serial devices, with what tells them apart\n"
         "  --help       show this help\n"
         "  --version    show the version\n"
         "  --           hand every argument after it to the program as it is\n"
         "\n"
         "Keys arrive as on a PC: a function, cursor or Alt key is a zero and then its\n"
         "code, and that code acts as the character it equals.\n"
         "  1            pause up to 30 s or until a key; Alt-N (code 49, \"1\") too\n"
         "  3, 4, 5      speed, frequency or duty panel; it ends only when Enter follows\n"
         "               an entry, shows 1 to 4 on the bottom row and changes no setting\n"
         "  6            port preview: the bytes received, in hexadecimal, from then on\n"
         "  Esc, q, Q    quit; PgDn (code 81, \"Q\"), Alt-F10 (113, \"q\"), Alt-] (27) too\n"
         "  S, 7, Enter  nothing, though the menu and the start-up message name them\n"
         "\n"
         "Exit status: 0 when a key ends the program; 2 when an option is unknown or a\n"
         "line cannot be used. An argument such as -3 or foo is no error: COM1 is driven.\n"
         "\n"
         "Example: prostokat --com1=loopback\n";
}

}  // namespace dos
