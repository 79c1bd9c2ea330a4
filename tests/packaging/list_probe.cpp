// Stands in for `prostokat --list` in the completion tests: the same table, read from the tree
// under $LIST_PROBE_ROOT (its sys/class/tty, dev, dev/serial/by-id and proc) instead of this
// machine's.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/line/device_list.h"
#include "platform/line/device_table.h"
#include "platform/text/printable.h"

int main(int argc, char** argv) {
  const char* root = std::getenv("LIST_PROBE_ROOT");
  if (argc != 2 || std::string_view(argv[1]) != "--list" || root == nullptr) {
    std::fputs("list_probe: run as list_probe --list with LIST_PROBE_ROOT set\n", stderr);
    return 2;
  }
  const std::string base = root;
  const line::DeviceListRoots roots{.sys_class_tty = base + "/sys/class/tty",
                                    .dev = base + "/dev",
                                    .serial_by_id = base + "/dev/serial/by-id",
                                    .proc = base + "/proc"};
  std::fputs(text::PrintableLines(line::DeviceTable(line::ListSerialDevices(roots))).c_str(),
             stdout);
  return 0;
}
