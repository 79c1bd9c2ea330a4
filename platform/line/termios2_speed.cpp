#include "platform/line/termios2_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace line {

namespace {

// The speed bits of c_cflag: output in CBAUD, input in the same bits shifted up by IBSHIFT.
constexpr unsigned kOutputSpeedBits = CBAUD;
constexpr unsigned kInputSpeedBits = CBAUD << IBSHIFT;

}  // namespace

int SetArbitrarySpeed(int fd, double bits_per_second) {
  // A speed of zero would hang the line up (B0); one past the field's range has no meaning.
  if (!(bits_per_second >= 0.5 && bits_per_second < std::numeric_limits<unsigned>::max())) {
    return EINVAL;
  }
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return errno;
  const auto speed = static_cast<unsigned>(std::lround(bits_per_second));
  settings.c_cflag &= ~(kOutputSpeedBits | kInputSpeedBits);
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ospeed = speed;
  settings.c_ispeed = speed;
  if (ioctl(fd, TCSETS2, &settings) != 0) return errno;
  return 0;
}

std::optional<unsigned> ReadArbitrarySpeed(int fd) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return std::nullopt;
  if ((settings.c_cflag & kOutputSpeedBits) != BOTHER) return std::nullopt;
  return settings.c_ospeed;
}

}  // namespace line
