#pragma once
// The speed a tty runs at as the kernel keeps it (termios2), read and set without the code
// under test. A file of its own: the kernel's termbits header clashes with glibc's termios.h.

namespace line_test {

struct KernelSpeed {
  bool arbitrary = false;  // BOTHER: the speed is a number, not one of the Bxxx codes
  unsigned output = 0;
  unsigned input = 0;
};

KernelSpeed ReadKernelSpeed(int fd);
void SetKernelArbitrarySpeed(int fd, unsigned bits_per_second);

}  // namespace line_test
