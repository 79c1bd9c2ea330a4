#include "platform/line/device_signals.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace line {

namespace {

// A driver without the call answers so; any other error is one of a device that has one.
bool HasNone(int error) { return error == ENOTTY || error == EINVAL; }

LineErrorCounts CountsOf(const serial_icounter_struct& counters) {
  return {.frame = static_cast<std::uint32_t>(counters.frame),
          .parity = static_cast<std::uint32_t>(counters.parity),
          .overrun = static_cast<std::uint32_t>(counters.overrun),
          .buffer_overrun = static_cast<std::uint32_t>(counters.buf_overrun),
          .brk = static_cast<std::uint32_t>(counters.brk)};
}

// `base` and what was counted from `origin` to `now`; the counters are 32 bits and wrap, and so
// does this, so that a change over a run stays true across the wrap.
LineErrorCounts Since(const LineErrorCounts& base, const LineErrorCounts& origin,
                      const LineErrorCounts& now) {
  const auto add = [](std::uint32_t kept, std::uint32_t from, std::uint32_t to) {
    return static_cast<std::uint32_t>(kept + (to - from));
  };
  return {.frame = add(base.frame, origin.frame, now.frame),
          .parity = add(base.parity, origin.parity, now.parity),
          .overrun = add(base.overrun, origin.overrun, now.overrun),
          .buffer_overrun = add(base.buffer_overrun, origin.buffer_overrun, now.buffer_overrun),
          .brk = add(base.brk, origin.brk, now.brk)};
}

}  // namespace

void DeviceSignals::Attach(SerialControl& control, bool pty) {
  control_ = &control;
  pty_ = pty;
  before_ = counted_.value_or(LineErrorCounts{});
  serial_icounter_struct counters{};
  origin_error_ = control.ReadCounters(counters);
  origin_.reset();
  if (origin_error_ == 0) origin_ = CountsOf(counters);
  if (origin_ && !counted_) counted_ = LineErrorCounts{};
}

void DeviceSignals::Detach() {
  static_cast<void>(ReadLineErrors());  // the last counts, if the device still answers
  control_ = nullptr;
  origin_.reset();
}

void DeviceSignals::SetModemLines(const ModemControl& outputs) {
  if (control_ == nullptr) return;
  constexpr int kBoth = TIOCM_DTR | TIOCM_RTS;
  const int raise = (outputs.dtr ? TIOCM_DTR : 0) | (outputs.rts ? TIOCM_RTS : 0);
  static_cast<void>(control_->ChangeModemBits(raise, kBoth & ~raise));
}

void DeviceSignals::SetBreak(bool on) {
  if (control_ != nullptr) static_cast<void>(control_->SetBreak(on));
}

std::optional<ModemStatus> DeviceSignals::ReadModemStatus() const {
  int bits = 0;
  if (control_ == nullptr || control_->ReadModemBits(bits) != 0) return std::nullopt;
  return ModemStatus{.cts = (bits & TIOCM_CTS) != 0,
                     .dsr = (bits & TIOCM_DSR) != 0,
                     .ring = (bits & TIOCM_RNG) != 0,
                     .carrier = (bits & TIOCM_CAR) != 0};
}

const char* DeviceSignals::NoModemStatusWhy() const {
  if (control_ == nullptr) return "the device is not there now";
  int bits = 0;
  const int error = control_->ReadModemBits(bits);
  if (error == 0) return nullptr;
  if (!HasNone(error)) return "the device did not give its modem lines";
  return pty_ ? "a pty has no modem lines" : "the device's driver gives no modem lines";
}

LineErrorReading DeviceSignals::ReadLineErrors() {
  if (origin_) {
    if (const auto now = ReadDriverCounts()) counted_ = Since(before_, *origin_, *now);
  }
  if (counted_) return {.counts = counted_};
  const char* why = "the device did not give its counts";
  if (control_ == nullptr) {
    why = "the device is not there now";
  } else if (HasNone(origin_error_)) {
    why = pty_ ? "a pty counts no errors" : "the device's driver counts no errors";
  }
  return {.counts = std::nullopt, .why = why};
}

std::optional<LineErrorCounts> DeviceSignals::ReadDriverCounts() const {
  serial_icounter_struct counters{};
  if (control_ == nullptr || control_->ReadCounters(counters) != 0) return std::nullopt;
  return CountsOf(counters);
}

}  // namespace line
