#include "platform/line/host_serial_line.h"

#include <sys/stat.h>

#include <utility>

#include "platform/line/tty_device.h"
#include "platform/line/tty_kind.h"

namespace line {

namespace {

// Whether `path` is the node of a pty itself, not a link that leads to one.
bool NamesAPtyItself(const std::string& path, int descriptor) {
  struct stat device {};
  struct stat name {};
  if (fstat(descriptor, &device) != 0 || lstat(path.c_str(), &name) != 0) return false;
  return S_ISCHR(device.st_mode) && IsPtySlave(device.st_rdev) && !S_ISLNK(name.st_mode);
}

}  // namespace

platform::Result<std::unique_ptr<HostSerialLine>> HostSerialLine::Open(const std::string& path,
                                                                       HostLineOptions options) {
  auto device = TtyDevice::Take(path, options.admission, LineSettings{});
  if (!device) return device.Refused();
  // What the start read of /proc is out of date by the time of a reopen: that reads its own.
  options.admission.holders.reset();
  return std::unique_ptr<HostSerialLine>(
      new HostSerialLine(path, std::move(options), std::move(device).Value()));
}

HostSerialLine::HostSerialLine(std::string path, HostLineOptions options,
                               std::unique_ptr<TtyDevice> device)
    : path_(std::move(path)),
      options_(std::move(options)),
      reopens_(!NamesAPtyItself(path_, device->Descriptor())) {
  Take(std::move(device));
}

void HostSerialLine::Take(std::unique_ptr<TtyDevice> device) {
  device_ = std::move(device);
  signals_.Attach(device_->Control(), device_->IsPty());
}

HostSerialLine::~HostSerialLine() = default;

void HostSerialLine::Apply(const PortState& state) {
  const PortChanges changes = ChangesOf(state_, state);
  state_ = state;
  if (device_) Tell(changes);
}

void HostSerialLine::Tell(PortChanges changes) {
  if (changes.settings) {
    // A setting the device refuses leaves it at the last one it took; the line goes on.
    static_cast<void>(device_->Apply(state_.settings));
    changes.modem_control = state_.modem_control.has_value();
  }
  if (changes.modem_control) signals_.SetModemLines(*state_.modem_control);
  if (changes.break_state) signals_.SetBreak(state_.break_on);
}

std::optional<ModemStatus> HostSerialLine::ReadModemStatus() { return signals_.ReadModemStatus(); }

const char* HostSerialLine::NoModemStatusWhy() const { return signals_.NoModemStatusWhy(); }

LineErrorReading HostSerialLine::ReadLineErrors() { return signals_.ReadLineErrors(); }

void HostSerialLine::Send(std::uint8_t byte) {
  if (device_ && !device_->Write(byte)) GoSilent();
}

std::size_t HostSerialLine::Receive(std::span<std::uint8_t> into) {
  if (!device_) return 0;
  const auto count = device_->Read(into);
  if (!count) GoSilent();
  return count.value_or(0);
}

int HostSerialLine::WaitDescriptor() const { return device_ ? device_->Descriptor() : -1; }

std::optional<Clock::time_point> HostSerialLine::NextWakeTime() const {
  if (device_ || !reopens_) return std::nullopt;
  return next_reopen_;
}

void HostSerialLine::Attend(short revents, Clock::time_point now) {
  if (device_) {
    if (device_->ShowsHangUp(revents)) GoSilent();
    return;
  }
  if (reopens_ && now >= next_reopen_) TryReopen();
}

void HostSerialLine::GoSilent() {
  signals_.Detach();
  device_.reset();
  next_reopen_ = options_.clock.Now() + kRetryInterval;
}

void HostSerialLine::TryReopen() {
  auto device = TtyDevice::Take(path_, options_.admission, state_.settings);
  if (!device) {
    // Nobody to tell: the line just stays silent until the next attempt.
    next_reopen_ = options_.clock.Now() + kRetryInterval;
    return;
  }
  Take(std::move(device).Value());
  PortChanges lost = Whole(state_);
  lost.settings = false;  // taken with them
  Tell(lost);
}

}  // namespace line
