#pragma once
// The host's calls on a serial device beyond its bytes and its termios: the modem lines, the
// receiver's error counters and the break. They are one small interface, since no adapter is at
// hand where the tests run: what a line decides from their answers (DeviceSignals) is tested
// with a fake, and the calls themselves are no more than this.

#include <linux/serial.h>

namespace line {

class SerialControl {
 public:
  virtual ~SerialControl() = default;

  // Each gives 0, or the errno of the call that failed: a driver that has no such thing (a
  // pty's) answers ENOTTY or EINVAL.
  //
  // TIOCMGET: the modem lines as TIOCM_* bits.
  virtual int ReadModemBits(int& bits) const = 0;
  // TIOCMBIS and TIOCMBIC: the output bits in `raise` on and those in `lower` off, touching no
  // other bit of the driver's.
  virtual int ChangeModemBits(int raise, int lower) = 0;
  // TIOCGICOUNT: the driver's counters since the device was set up.
  virtual int ReadCounters(serial_icounter_struct& counters) const = 0;
  // TIOCSBRK and TIOCCBRK.
  virtual int SetBreak(bool on) = 0;
};

// The calls on an open descriptor.
class DescriptorSerialControl final : public SerialControl {
 public:
  explicit DescriptorSerialControl(int fd) : fd_(fd) {}
  int ReadModemBits(int& bits) const override;
  int ChangeModemBits(int raise, int lower) override;
  int ReadCounters(serial_icounter_struct& counters) const override;
  int SetBreak(bool on) override;

 private:
  int fd_;
};

}  // namespace line
