#pragma once
// A tty as it was before we changed it, and the one way to put it back: the same few calls
// whether the program ends in order or crashes. Every SavedTty is listed in a fixed table while
// it lives, so a handler of SIGSEGV and its kind, which can run no destructor, allocate nothing
// and take no lock, can still give back every line the program took and the terminal it draws
// on, with write(), tcflush(), tcsetattr() and ioctl() alone.

#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>

namespace line {

class SavedTty {
 public:
  // The most ttys listed at once: four lines and the terminal, with room to spare. A SavedTty
  // beyond that still gives its tty back, only not at a crash.
  static constexpr std::size_t kListed = 8;
  // Longer texts are cut; the sequences they stand for are a few dozen bytes.
  static constexpr std::size_t kTextBytes = 128;

  // `saved` are the settings of `fd` to put back; `text` is written first, to undo what was
  // sent to the tty (leave the alternate screen, show the cursor).
  SavedTty(int fd, const termios& saved, std::string_view text = {});
  ~SavedTty();
  SavedTty(const SavedTty&) = delete;
  SavedTty& operator=(const SavedTty&) = delete;

  // A speed termios cannot say (termios2's BOTHER), put back after the settings.
  void AlsoRestoreSpeed(unsigned bits_per_second);
  // We turned the driver's low-latency mode on, so giving back turns it off.
  void AlsoClearLowLatency();
  // We took the tty for exclusive use, so giving back lets others open it again.
  void AlsoReleaseExclusiveUse();

  // Discards unsent output (a stuck line must not hold the end up), writes the text and puts
  // the settings back. Async-signal-safe.
  void Restore() const;
  // Out of the crash table, before the owner closes the descriptor; also done on destruction.
  void Unlist();

 private:
  int fd_;
  termios saved_;
  std::array<char, kTextBytes> text_{};
  std::size_t text_length_ = 0;
  // Set while listed, so read by a handler as atomics.
  std::atomic<unsigned> arbitrary_speed_{0};  // 0: none
  std::atomic<bool> clear_low_latency_{false};
  std::atomic<bool> release_exclusive_{false};
  std::optional<std::size_t> slot_;
};

// For a handler of a crash signal: every listed tty restored. Safe to call more than once.
void RestoreSavedTtysAtCrash();

}  // namespace line
