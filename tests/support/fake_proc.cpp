#include "tests/support/fake_proc.h"

namespace testing_support {

long long TtyNumber(unsigned device_major, unsigned device_minor) {
  // The minor's low byte in bits 0 to 7, the major in bits 8 to 19, the rest of the minor above.
  return static_cast<int>((device_minor & 0xffU) | (device_major << 8) |
                          ((device_minor & ~0xffU) << 12));
}

std::string StatLine(int pid, const std::string& command, long long tty_nr) {
  return std::to_string(pid) + " (" + command + ") S 1 " + std::to_string(pid) + " " +
         std::to_string(pid) + " " + std::to_string(tty_nr) + " -1 4194560 1 0 0 0\n";
}

}  // namespace testing_support
