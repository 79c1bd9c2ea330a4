#pragma once
// A pty pair that a test or the benchmark holds on both sides. The program under test opens the
// slave by its path (a serial line) or has it as its terminal; the test holds the master, the
// far end. The slave stays open here as well, so the master never sees a hang-up between two
// users, and the test can read back the settings the program left on the device.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class PtyPair {
 public:
  enum class Kind {
    // Raw at 1200 bit/s, a speed no program here uses, so that a test can tell the settings a
    // program made from the device's own: a serial device's far end.
    kRaw,
    // The line discipline's defaults (cooked) as a fresh pty has them, and 80x25 like a
    // terminal emulator's pty: a device nobody has configured yet, or a terminal.
    kFresh,
  };

  explicit PtyPair(Kind kind = Kind::kFresh);  // throws std::runtime_error
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Both close on exec, so no child the test starts keeps a copy; the master is non-blocking,
  // so no write or read of the test's can hang it. -1 once closed.
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& SlavePath() const { return slave_path_; }

  // Puts `bytes` on the line towards the device, waiting for room while the pty is full.
  // Throws std::runtime_error when they are not all written within `timeout`.
  void WriteToFarEnd(std::string_view bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void WriteToFarEnd(const std::vector<std::uint8_t>& bytes) const;
  // What has reached the far end within `timeout`, up to `count` bytes.
  std::vector<std::uint8_t> ReadAtFarEnd(
      std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

  // The far end hangs up: the device is gone for everyone who has it open.
  void HangUp();
  // The test lets go of the device too: once the program has closed it as well, the pty's
  // number is free for the next pty opened.
  void LetGo();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// Writes all of `bytes` to the non-blocking `fd`, sleeping in poll() while it is full, until
// `deadline` (none: no limit) or until `stop` (when not -1) becomes readable. False when it did
// not get everything written: the time ran out, it was stopped, or `fd` failed (a closed or
// hung-up pty).
bool WriteAll(int fd, std::string_view bytes,
              std::optional<std::chrono::steady_clock::time_point> deadline, int stop = -1);

}  // namespace testing_support
