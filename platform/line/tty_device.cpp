#include "platform/line/tty_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <utility>

#include "platform/line/device_holders.h"
#include "platform/line/open_failure.h"
#include "platform/line/termios2_speed.h"
#include "platform/line/tty_kind.h"

namespace line {

namespace {

struct StandardSpeed {
  double bits_per_second;
  speed_t code;
};

constexpr std::array kStandardSpeeds = {
    StandardSpeed{50, B50},           StandardSpeed{75, B75},
    StandardSpeed{110, B110},         StandardSpeed{134.5, B134},
    StandardSpeed{150, B150},         StandardSpeed{200, B200},
    StandardSpeed{300, B300},         StandardSpeed{600, B600},
    StandardSpeed{1200, B1200},       StandardSpeed{1800, B1800},
    StandardSpeed{2400, B2400},       StandardSpeed{4800, B4800},
    StandardSpeed{9600, B9600},       StandardSpeed{19200, B19200},
    StandardSpeed{38400, B38400},     StandardSpeed{57600, B57600},
    StandardSpeed{115200, B115200},   StandardSpeed{230400, B230400},
    StandardSpeed{460800, B460800},   StandardSpeed{500000, B500000},
    StandardSpeed{576000, B576000},   StandardSpeed{921600, B921600},
    StandardSpeed{1000000, B1000000}, StandardSpeed{1152000, B1152000},
    StandardSpeed{1500000, B1500000}, StandardSpeed{2000000, B2000000},
    StandardSpeed{2500000, B2500000}, StandardSpeed{3000000, B3000000},
    StandardSpeed{3500000, B3500000}, StandardSpeed{4000000, B4000000},
};

// A divisor's quotient is rarely a whole number: 115200 / 857 is 134.42, which is B134.
constexpr double kSpeedTolerance = 0.5;

std::optional<speed_t> StandardSpeedCode(double bits_per_second) {
  for (const StandardSpeed& standard : kStandardSpeeds) {
    if (std::abs(bits_per_second - standard.bits_per_second) <= kSpeedTolerance) {
      return standard.code;
    }
  }
  return std::nullopt;
}

tcflag_t DataBitsFlag(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// Mark and space parity are a fixed parity bit: CMSPAR, with PARODD choosing mark.
tcflag_t ParityFlags(Parity parity) {
  switch (parity) {
    case Parity::kNone:
      return 0;
    case Parity::kOdd:
      return PARENB | PARODD;
    case Parity::kEven:
      return PARENB;
    case Parity::kMark:
      return PARENB | CMSPAR | PARODD;
    case Parity::kSpace:
      return PARENB | CMSPAR;
  }
  return 0;
}

// Closes a descriptor on every early way out of Take.
class PendingDescriptor {
 public:
  explicit PendingDescriptor(int fd) : fd_(fd) {}
  ~PendingDescriptor() { Close(); }
  PendingDescriptor(const PendingDescriptor&) = delete;
  PendingDescriptor& operator=(const PendingDescriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Close() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

platform::Refusal Refuse(const std::string& path, int os_error) {
  return OpenFailure(path, OpenFault::kOsError, os_error);
}

// Told once our own descriptor is closed, so that only the holders besides us are named.
platform::Refusal RefuseKept(const std::string& path, Keeping keeping, dev_t device,
                             const TtyAdmission& admission) {
  return platform::Refuse(KeptDeviceSentence(
      path, keeping, ProcessesWithDeviceOpen(device, admission.proc_root), IsPtySlave(device)));
}

platform::Status RefuseUnlessSerialLine(const std::string& path, dev_t device) {
  const TtyKind kind = KindOfTty(device);
  if (kind == TtyKind::kSerialLine) return platform::Done{};
  return NotASerialLine(path, kind);
}

// The device number a character device node stands for; 0 for any other file, or none.
dev_t CharacterDevice(const std::string& path) {
  struct stat node {};
  return stat(path.c_str(), &node) == 0 && S_ISCHR(node.st_mode) ? node.st_rdev : 0;
}

dev_t CharacterDevice(int fd) {
  struct stat opened {};
  return fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) ? opened.st_rdev : 0;
}

// Whether some program has the tty in exclusive use already. A kernel that cannot tell (older
// than Linux 3.8) is taken at its word that the open passed.
bool InExclusiveUse(int fd) {
  int exclusive = 0;
  return ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

}  // namespace

void MakeRaw(termios& settings, const LineSettings& line) {
  cfmakeraw(&settings);
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  settings.c_cflag |= CLOCAL | CREAD | DataBitsFlag(line.data_bits) | ParityFlags(line.parity);
  if (line.stop_bits == 2) settings.c_cflag |= CSTOPB;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

platform::Result<std::unique_ptr<TtyDevice>> TtyDevice::Take(const std::string& path,
                                                             const TtyAdmission& admission,
                                                             const LineSettings& settings) {
  const auto admitted = AdmitBeforeOpen(path, admission);
  if (!admitted) return admitted.Refused();
  // Asked before the open too, since an open of the pty multiplexer makes a pty.
  const dev_t named = CharacterDevice(path);
  if (auto serial = RefuseUnlessSerialLine(path, named); !serial) {
    return serial.Refused();
  }
  PendingDescriptor fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // A tty in exclusive use refuses every open but root's.
  if (fd.Get() < 0 && errno == EBUSY && named != 0) {
    return RefuseKept(path, Keeping::kExclusiveUse, named, admission);
  }
  if (fd.Get() < 0) return Refuse(path, errno);
  if (!isatty(fd.Get())) return Refuse(path, ENOTTY);
  const dev_t device = CharacterDevice(fd.Get());
  if (auto serial = RefuseUnlessSerialLine(path, device); !serial) {
    return serial.Refused();
  }
  if (auto kept = AdmitOpened(path, admitted.Value(), fd.Get(), admission); !kept) {
    return kept.Refused();
  }
  // Root's open passes another program's exclusive use, which leaves that program the line all
  // the same; and this one must not clear at its end what another set.
  if (InExclusiveUse(fd.Get())) {
    fd.Close();
    return RefuseKept(path, Keeping::kExclusiveUse, device, admission);
  }
  // TIOCEXCL keeps out later opens but not root's, nor one that raced us to open(); the lock
  // covers both. Taken first, then exclusive use at once.
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    fd.Close();
    if (error == EWOULDBLOCK) return RefuseKept(path, Keeping::kLock, device, admission);
    return Refuse(path, error);
  }
  ioctl(fd.Get(), TIOCEXCL);
  termios saved{};
  if (tcgetattr(fd.Get(), &saved) != 0) {
    const int error = errno;
    ioctl(fd.Get(), TIOCNXCL);
    return Refuse(path, error);
  }
  const auto saved_arbitrary_speed = ReadArbitrarySpeed(fd.Get());
  std::unique_ptr<TtyDevice> taken(new TtyDevice(path, fd.Release(), saved, saved_arbitrary_speed));
  if (auto applied = taken->Apply(settings); !applied) return applied.Refused();
  taken->UseLowLatency();
  // What the device took in before it was ours came at settings nobody chose and for nobody: a
  // UART holds nothing from before it was programmed, so neither does the line.
  tcflush(taken->fd_, TCIFLUSH);
  return taken;
}

TtyDevice::TtyDevice(std::string path, int fd, const termios& saved,
                     std::optional<unsigned> saved_arbitrary_speed)
    : path_(std::move(path)), fd_(fd), control_(fd), saved_(fd, saved) {
  if (saved_arbitrary_speed) saved_.AlsoRestoreSpeed(*saved_arbitrary_speed);
  saved_.AlsoReleaseExclusiveUse();
}

TtyDevice::~TtyDevice() {
  saved_.Restore();
  saved_.Unlist();
  flock(fd_, LOCK_UN);
  close(fd_);
}

platform::Status TtyDevice::Apply(const LineSettings& settings) {
  termios raw{};
  if (tcgetattr(fd_, &raw) != 0) return Refuse(path_, errno);
  MakeRaw(raw, settings);
  const auto standard = StandardSpeedCode(settings.bits_per_second);
  if (standard) {
    cfsetispeed(&raw, *standard);
    cfsetospeed(&raw, *standard);
  }
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return Refuse(path_, errno);
  if (standard) return platform::Done{};
  if (const int error = SetArbitrarySpeed(fd_, settings.bits_per_second); error != 0) {
    return Refuse(path_, error);
  }
  return platform::Done{};
}

// A USB adapter holds received bytes for its latency timer (16 ms by default) before it hands
// them over; that is longer than the line probe waits. Ptys and many drivers refuse the call.
void TtyDevice::UseLowLatency() {
  serial_struct serial{};
  if (ioctl(fd_, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  if (ioctl(fd_, TIOCSSERIAL, &serial) == 0) saved_.AlsoClearLowLatency();
}

bool TtyDevice::IsPty() const { return IsPtySlave(CharacterDevice(fd_)); }

std::optional<std::size_t> TtyDevice::Read(std::span<std::uint8_t> into) {
  if (into.empty()) return 0;  // a read of nothing would look like the end of file
  const ssize_t count = read(fd_, into.data(), into.size());
  if (count > 0) return static_cast<std::size_t>(count);
  // With VMIN 1 a tty answers "nothing yet" with EAGAIN; the end of file is a hang-up.
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return std::nullopt;
}

bool TtyDevice::Write(std::uint8_t byte) {
  if (write(fd_, &byte, 1) == 1) return true;
  return errno == EAGAIN || errno == EINTR;
}

bool TtyDevice::ShowsHangUp(short revents) const {
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
  if ((revents & POLLIN) == 0) return true;
  // A hung-up tty reports itself readable as well; it has nothing to read, and says so.
  int waiting = 0;
  return ioctl(fd_, FIONREAD, &waiting) != 0 || waiting == 0;
}

}  // namespace line
