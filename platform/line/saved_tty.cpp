#include "platform/line/saved_tty.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/line/termios2_speed.h"

namespace line {

namespace {

// Written by the program's own flow, on whichever thread takes or gives back a tty; read by the
// crash handler.
std::array<std::atomic<const SavedTty*>, SavedTty::kListed> listed{};

static_assert(std::atomic<const SavedTty*>::is_always_lock_free &&
                  std::atomic<unsigned>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "read from a signal handler");

void WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void ClearLowLatency(int fd) {
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags &= ~ASYNC_LOW_LATENCY;
  ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace

SavedTty::SavedTty(int fd, const termios& saved, std::string_view text)
    : fd_(fd), saved_(saved), text_length_(std::min(text.size(), kTextBytes)) {
  std::copy_n(text.begin(), text_length_, text_.begin());
  // Taken by one exchange: lines reopen on the threads that run them, at the same moment.
  for (std::size_t slot = 0; slot < listed.size(); ++slot) {
    const SavedTty* free = nullptr;
    if (!listed[slot].compare_exchange_strong(free, this)) continue;  // last: whole or none
    slot_ = slot;
    return;
  }
}

SavedTty::~SavedTty() { Unlist(); }

void SavedTty::AlsoRestoreSpeed(unsigned bits_per_second) { arbitrary_speed_ = bits_per_second; }
void SavedTty::AlsoClearLowLatency() { clear_low_latency_ = true; }
void SavedTty::AlsoReleaseExclusiveUse() { release_exclusive_ = true; }

void SavedTty::Restore() const {
  const int saved_errno = errno;
  tcflush(fd_, TCOFLUSH);
  WriteAll(fd_, text_.data(), text_length_);
  if (clear_low_latency_) ClearLowLatency(fd_);
  tcsetattr(fd_, TCSANOW, &saved_);
  if (const unsigned speed = arbitrary_speed_; speed != 0) SetArbitrarySpeed(fd_, speed);
  if (release_exclusive_) ioctl(fd_, TIOCNXCL);
  errno = saved_errno;
}

void SavedTty::Unlist() {
  if (!slot_) return;
  listed[*slot_].store(nullptr);
  slot_.reset();
}

void RestoreSavedTtysAtCrash() {
  for (const auto& entry : listed) {
    if (const SavedTty* tty = entry.load()) tty->Restore();
  }
}

}  // namespace line
