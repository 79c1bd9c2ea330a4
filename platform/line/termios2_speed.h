#pragma once
// Any speed on a tty, standard or not, through the kernel's termios2 and BOTHER. Kept apart
// from the rest of the line code because the kernel's termbits header and glibc's termios.h
// cannot be included together; this header includes neither.

#include <optional>

namespace line {

// Sets input and output speed of `fd` to `bits_per_second` rounded to the nearest integer,
// leaving every other setting as it is. Returns 0, or the errno of the failed call.
int SetArbitrarySpeed(int fd, double bits_per_second);

// The output speed `fd` runs at when it was set as an arbitrary one (BOTHER); nullopt when the
// speed is a standard one or cannot be read.
std::optional<unsigned> ReadArbitrarySpeed(int fd);

}  // namespace line
