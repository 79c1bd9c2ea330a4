#pragma once
// A pty for line tests: the test holds the far end (the master) and a descriptor of its own on
// the device (the slave) to read back the settings the line left there; the line under test
// opens the slave by its path.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line/line.h"

namespace line_test {

inline constexpr std::chrono::milliseconds kPatience{2000};  // upper bound of every wait

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slave_path_; }
  int Slave() const { return slave_; }

  void WriteToFarEnd(const std::vector<std::uint8_t>& bytes);
  // What has reached the far end within kPatience, up to `count` bytes.
  std::vector<std::uint8_t> ReadAtFarEnd(std::size_t count);
  // The far end hangs up: the device is gone for everyone who has it open.
  void HangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// What the line delivers within kPatience, waiting the way the machine's wait does: on the
// line's descriptor, then Service(), then Receive().
std::vector<std::uint8_t> ReceiveFromLine(line::Line& line, std::size_t count);

// Waits until the line's descriptor shows an event (a hang-up shows as one), within kPatience.
bool WaitForEvent(const line::Line& line);

}  // namespace line_test
