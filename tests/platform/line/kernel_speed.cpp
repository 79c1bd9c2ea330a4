#include "tests/platform/line/kernel_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <stdexcept>

namespace line_test {

KernelSpeed ReadKernelSpeed(int fd) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) throw std::runtime_error("TCGETS2 failed");
  return {.arbitrary = (settings.c_cflag & CBAUD) == BOTHER,
          .output = settings.c_ospeed,
          .input = settings.c_ispeed};
}

void SetKernelArbitrarySpeed(int fd, unsigned bits_per_second) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) throw std::runtime_error("TCGETS2 failed");
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER;
  settings.c_ospeed = bits_per_second;
  settings.c_ispeed = bits_per_second;
  if (ioctl(fd, TCSETS2, &settings) != 0) throw std::runtime_error("TCSETS2 failed");
}

}  // namespace line_test
