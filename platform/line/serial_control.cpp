#include "platform/line/serial_control.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace line {

namespace {

int ErrorOf(int result) { return result == 0 ? 0 : errno; }

}  // namespace

int DescriptorSerialControl::ReadModemBits(int& bits) const {
  return ErrorOf(ioctl(fd_, TIOCMGET, &bits));
}

int DescriptorSerialControl::ChangeModemBits(int raise, int lower) {
  if (raise != 0) {
    if (const int error = ErrorOf(ioctl(fd_, TIOCMBIS, &raise)); error != 0) return error;
  }
  if (lower != 0) return ErrorOf(ioctl(fd_, TIOCMBIC, &lower));
  return 0;
}

int DescriptorSerialControl::ReadCounters(serial_icounter_struct& counters) const {
  return ErrorOf(ioctl(fd_, TIOCGICOUNT, &counters));
}

int DescriptorSerialControl::SetBreak(bool on) {
  return ErrorOf(ioctl(fd_, on ? TIOCSBRK : TIOCCBRK));
}

}  // namespace line
