#include "app/description.h"

#include <span>
#include <string_view>

#include "app/program.h"
#include "app/start_up.h"
#include "platform/dos/command_line.h"

namespace app {

namespace {

// The name the usage text and every sentence of the machine call the program by.
constexpr std::string_view kName = "prostokat";

int ComPortOf(std::span<const std::string> arguments) {
  return PortChosenBy(arguments.empty() ? std::string_view() : std::string_view(arguments.front()));
}

}  // namespace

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
         "                 /dev/ttyUSB0; rfc2217://HOST:PORT, a port on another host behind\n"
         "                 ser2net's telnet(rfc2217) accepter or a terminal server, which is\n"
         "                 given the speed, framing, DTR/RTS and break; tcp://HOST:PORT, the\n"
         "                 bytes alone (IPv6 as [::1]:PORT); `loopback` (a built-in plug that\n"
         "                 returns what is sent) or `none`.\n"
         "                 COM1 defaults to " +
         std::string(dos::kDefaultCom1Device) + ", COM2 to " +
         std::string(dos::kDefaultCom2Device) +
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
         "          prostokat --com1=rfc2217://lab-pc:7704\n"
         "          prostokat --check --seconds=5 --json /dev/ttyUSB0 /dev/ttyUSB1 > check.jsonl\n";
}

dos::ProgramDescription Description() {
  return {.name = kName, .usage = UsageText(), .com_port = ComPortOf, .entry = ProgramMain};
}

}  // namespace app
