#include "main/usage.h"

#include "platform/dos/start/command_line.h"

namespace binary {

std::string UsageText() {
  return "Usage: prostokat [--com1=LINE] [--com2=LINE] [--com3=LINE] [--com4=LINE] [-1|-2]\n"
         "       prostokat --check [--passes=N|--seconds=S] [--json] [LINE|--comN=LINE]...\n"
         "       prostokat --list [--json|--paths] | --help | --version\n"
         "\n"
         "Sends bursts of a square wave (the byte 0x55, 9600 bit/s 8N1) on a serial\n"
         "port every 10 ms and reports on the bottom row whether it comes back\n"
         "(\"Wysyłanie pzebiegu na COM-1\"), nothing comes back (\"ZWARCIE na przewodzie\n"
         "sygnałowym\") or zeros come back (\"Sterownik nieznany lub błąd komunikacji\").\n"
         "\n"
         "  -1, -2       drive COM1 (the default) or COM2: the first argument that is\n"
         "               not a -- option counts, and anything else there means COM1\n"
         "  --comN=LINE  what COM port N is wired to: a serial device path such as\n"
         "               /dev/ttyUSB0; rfc2217://HOST:PORT, a port on another host\n"
         "               behind ser2net's telnet(rfc2217) accepter or a terminal server,\n"
         "               which is given the speed, framing, DTR/RTS and break;\n"
         "               tcp://HOST:PORT, the bytes alone (IPv6 as [::1]:PORT, with\n"
         "               its interface as [fe80::1%eth0]:PORT);\n"
         "               `loopback` (a built-in plug that returns what is sent) or\n"
         "               `none`. COM1 defaults to " +
         std::string(dos::kDefaultCom1Device) + ", COM2 to " +
         std::string(dos::kDefaultCom2Device) +
         "\n"
         "  --check      the line check without a screen, on every LINE named, for\n"
         "               scripts: --passes=N (default 100, 0 until interrupted) or\n"
         "               --seconds=S, a pass every 10 ms; --json for JSON Lines; exit\n"
         "               code 0 when every pass of every line was Sending, 1 otherwise,\n"
         "               2 when it cannot start or cannot write its whole report\n"
         "  --list       list this machine's serial devices, with what tells them apart;\n"
         "               --json for JSON Lines, --paths for the free devices' paths alone\n"
         "  --help       show this help\n"
         "  --version    show the version\n"
         "  --           hand every argument after it to the program as it is\n"
         "\n"
         "Keys arrive as on a PC: a function, cursor or Alt key is a zero and then its\n"
         "code, and that code acts as the character it equals.\n"
         "  1            pause up to 30 s or until a key; Alt-N (code 49, \"1\") too\n"
         "  3, 4, 5      speed, frequency or duty panel; it ends only when Enter follows\n"
         "               an entry, shows 1 to 4 on the bottom row and changes no setting\n"
         "  6            port preview: places 28 to 37 of the receive buffer in hex,\n"
         "               from then on (an echo, one byte a pass, never reaches them)\n"
         "  Esc, q, Q    quit; PgDn (code 81, \"Q\"), Alt-F10 (113, \"q\"), Alt-] (27) too\n"
         "  S, 7, Enter  nothing, though the menu and the start-up message name them\n"
         "\n"
         "Exit status: 0 when a key ends the program; 2 when an option is unknown, a\n"
         "line cannot be used, or standard input and output are not the program's own\n"
         "terminal in its foreground. An argument such as -3 or foo is no error: COM1\n"
         "is driven.\n"
         "\n"
         "Examples: prostokat --com1=loopback\n"
         "          prostokat --com1=rfc2217://lab-pc:7704\n"
         "          prostokat --check --seconds=5 --json /dev/ttyUSB0 > check.jsonl\n"
         "          prostokat --check $(prostokat --list --paths)    # every free device\n";
}

}  // namespace binary
