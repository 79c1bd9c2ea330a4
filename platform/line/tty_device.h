#pragma once
// One host tty taken for our own use: opened without becoming our controlling terminal, locked
// against every other program, switched to raw mode, and given back as it was found when the
// object goes. What a line does over time (hang-ups, reopening) is HostSerialLine's business;
// this is one open of one device.

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/line/line.h"
#include "platform/line/saved_tty.h"
#include "platform/line/serial_control.h"
#include "platform/line/tty_admission.h"
#include "platform/result.h"

namespace line {

// Raw mode with the framing of `line`, made from a device's current settings: no echo, no
// translation, no flow control. Reads wait for one byte (VMIN 1), which on our non-blocking
// descriptor means they return at once, with EAGAIN when nothing is there, so that the end of
// file is read only from a device that hung up. The speed is left alone.
void MakeRaw(termios& settings, const LineSettings& line);

class TtyDevice {
 public:
  // Asks `admission` whether the device may be taken, opens `path`, takes the lock and
  // exclusive use, saves the settings (for a crash too), applies raw mode with `settings` and
  // discards whatever input the device already held. Refused with the sentence for the user;
  // nothing is left changed then.
  static platform::Result<std::unique_ptr<TtyDevice>> Take(const std::string& path,
                                                           const TtyAdmission& admission,
                                                           const LineSettings& settings);

  // Discards unsent output (a stuck line must not hold up the exit), restores the saved
  // settings at once, gives up exclusive use and the lock, closes.
  ~TtyDevice();
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  int Descriptor() const { return fd_; }

  // Raw mode with this speed and framing; refused with the sentence of the call that failed.
  platform::Status Apply(const LineSettings& settings);
  // The modem lines, the error counters and the break. The kernel lets output drain before a
  // break starts: one character at our rates.
  SerialControl& Control() { return control_; }
  bool IsPty() const;

  // One non-blocking read; 0 when nothing is there. nullopt: the device is gone (end of file
  // on a hung-up tty, or an I/O error).
  std::optional<std::size_t> Read(std::span<std::uint8_t> into);
  // One non-blocking write of one byte; a full output buffer drops it. false: the device is gone.
  bool Write(std::uint8_t byte);
  // Whether `revents`, what a poll() of the descriptor saw, tell that the far end hung up (a
  // pty's master closed, a USB adapter unplugged) with nothing left to read. Bytes still waiting
  // are left for Read to deliver.
  bool ShowsHangUp(short revents) const;

 private:
  TtyDevice(std::string path, int fd, const termios& saved,
            std::optional<unsigned> saved_arbitrary_speed);
  void UseLowLatency();

  std::string path_;
  int fd_;
  DescriptorSerialControl control_;
  SavedTty saved_;  // also what a crash gives back
};

}  // namespace line
