#pragma once
// A COM port wired to a serial device of the host: a real port, a USB adapter, or a pty.
//
// The device is taken for our own use (exclusive, locked, raw) and given back as it was found
// when the line goes. A device that hangs up or is unplugged does not end the program: the line
// goes silent, like a COM port whose cable was pulled, and comes back by itself when the same
// path can be opened again.
//
// How the machine's one wait drives it:
//   - while the device is open, WaitDescriptor() is its descriptor and NextWakeTime() nullopt;
//     the wait polls the descriptor for input;
//   - whenever the descriptor shows any event (input, hang-up, error) or the wake time has come,
//     the wait calls Attend(revents) first and then lets the UART pull its bytes through
//     Receive(); a wait that takes the input in without watching for it does the same with 0;
//   - Attend() on an open device reads the hang-up from the poll's own `revents`: a hang-up
//     with nothing left to read closes the device (bytes still waiting are delivered first).
//     Receive() notices a hang-up by itself too, since a device in our raw mode reads the end
//     only when it has hung up. Closed, WaitDescriptor() is -1, so the wait never spins on a
//     dead descriptor, and NextWakeTime() is the next reopen attempt, every kRetryInterval;
//   - Attend() at that moment reopens the path (the same admission as at the start: never the
//     console, the program's own terminal or anyone's controlling terminal; then exclusivity and
//     raw mode) and gives the device the whole port state again; a failed or refused attempt
//     schedules the next one and tells nobody.
// While closed, Send() drops its byte, Receive() returns 0 and ReadModemStatus() is nullopt.
//
// A pty named by its own node never comes back: once its far end has gone, the kernel hands its
// number to the next pty opened anywhere, most likely someone's terminal window. Such a line
// stays silent for good. A pty reached through a symbolic link is reopened like any device,
// since the link is what is re-pointed when its far end returns.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/line/device_signals.h"
#include "platform/line/line.h"
#include "platform/line/tty_admission.h"
#include "platform/result.h"

namespace line {

class TtyDevice;

struct HostLineOptions {
  // What may be taken, at the start and at every reopen; tests point it at files of their own.
  TtyAdmission admission = {};
  // The clock that times reopen attempts.
  Clock clock = {};
};

class HostSerialLine final : public Line {
 public:
  // Takes the device at `path` and sets it to raw 9600 8N1 until a port state says otherwise.
  // Refused with the sentence for the user (the device, the reason, what to try) when it
  // cannot be used; what the admission refuses is never opened.
  static platform::Result<std::unique_ptr<HostSerialLine>> Open(const std::string& path,
                                                                HostLineOptions options = {});
  ~HostSerialLine() override;

  // Standard speeds (within 0.5 bit/s) as such, any other through termios2; DTR and RTS are
  // asserted again after every change of speed or framing, since some drivers reset them.
  void Apply(const PortState& state) override;
  // The device's own modem lines and counters, as DeviceSignals makes of them: a pty has none.
  std::optional<ModemStatus> ReadModemStatus() override;
  const char* NoModemStatusWhy() const override;
  LineErrorReading ReadLineErrors() override;
  void Send(std::uint8_t byte) override;
  std::size_t Receive(std::span<std::uint8_t> into) override;

  int WaitDescriptor() const override;
  std::optional<Clock::time_point> NextWakeTime() const override;
  void Attend(short revents, Clock::time_point now) override;

 private:
  HostSerialLine(std::string path, HostLineOptions options, std::unique_ptr<TtyDevice> device);
  void GoSilent();
  void TryReopen();
  void Take(std::unique_ptr<TtyDevice> device);
  // The one place that tells the device what it is to be set to.
  void Tell(PortChanges changes);

  std::string path_;
  HostLineOptions options_;
  std::unique_ptr<TtyDevice> device_;  // null while the line is silent
  DeviceSignals signals_;              // attached to device_ while there is one
  PortState state_;
  bool reopens_ = true;  // false for a pty named by its own node
  Clock::time_point next_reopen_{};
};

}  // namespace line
