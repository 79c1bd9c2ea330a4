#pragma once
// A process list of a test's own, for code that reads /proc/PID/stat: the lines as the kernel
// prints them, so that a test can say which process has which controlling terminal.

#include <string>

namespace testing_support {

// tty_nr as the kernel encodes a device number in a stat line; 0 is no terminal.
long long TtyNumber(unsigned device_major, unsigned device_minor);

// A stat line up to tty_nr and a few fields more.
std::string StatLine(int pid, const std::string& command, long long tty_nr);

}  // namespace testing_support
