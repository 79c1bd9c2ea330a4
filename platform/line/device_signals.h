#pragma once
// What a host serial line makes of its device's modem lines, error counters and break, over
// every open of the device: the device as SerialControl answers for it, for as long as it is
// open, and what was counted before.
//
//   - The modem inputs are read when asked for, so they are never older than the call; a
//     driver that has none (a pty's) gives nullopt and the sentence that says so.
//   - The counts start at zero when the line is opened and only grow: the driver's counters
//     are taken from where they stood at each open, since a device unplugged and plugged in
//     again starts its own anew, and what the opens before counted is kept. While the device is
//     away, the counts so far stand.
//   - DTR, RTS and the break are set as told; a driver that refuses them (a pty's) leaves the
//     line working all the same.

#include <cstdint>
#include <optional>

#include "platform/line/line.h"
#include "platform/line/serial_control.h"

namespace line {

class DeviceSignals {
 public:
  // The device is open (again), reached through `control` until Detach; `pty` says whether it
  // is a pty, for the sentences of what it has not.
  void Attach(SerialControl& control, bool pty);
  // The device has gone: the counts it gave last stay.
  void Detach();

  void SetModemLines(const ModemControl& outputs);
  void SetBreak(bool on);
  std::optional<ModemStatus> ReadModemStatus() const;
  const char* NoModemStatusWhy() const;
  LineErrorReading ReadLineErrors();

 private:
  std::optional<LineErrorCounts> ReadDriverCounts() const;

  SerialControl* control_ = nullptr;  // null while the device is away
  bool pty_ = false;
  std::optional<LineErrorCounts> origin_;  // the driver's counters when it was opened
  int origin_error_ = 0;                   // why there are none
  // What this open and the ones before have counted, as last read; nullopt until a device has
  // given its counts.
  std::optional<LineErrorCounts> counted_;
  LineErrorCounts before_;  // what the opens before this one counted
};

}  // namespace line
