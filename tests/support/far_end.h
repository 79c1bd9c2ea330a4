#pragma once
// The far end of a serial line for tests: a pty pair whose slave the program opens by path and
// whose master this object holds. A thread reads what the program sends, timestamps every byte,
// and answers as the chosen far end would: echoing, silent, or with zeros.

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class FarEnd {
 public:
  enum class Mode { kEcho, kSilent, kZeros };
  using Clock = std::chrono::steady_clock;

  explicit FarEnd(Mode mode);
  ~FarEnd();
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  const std::string& DevicePath() const { return device_path_; }
  void SetMode(Mode mode);

  // Bytes the far end puts on the line towards the program.
  void Send(const std::string& bytes);
  // The same for a load the program may fail to take: false when `timeout` passed before all
  // of it was on the line.
  bool SendWithin(const std::string& bytes, std::chrono::milliseconds timeout);

  std::size_t ReceivedCount() const;
  std::string Received() const;
  std::vector<Clock::time_point> ReceiveTimes() const;
  // Waits until at least `count` bytes came from the program; false on timeout.
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits until every byte the program has sent so far is in ReceivedCount(): nothing is left
  // unread at the master and the reader is back in its wait. False on timeout.
  bool WaitUntilAllReceived(std::chrono::milliseconds timeout) const;

  // Closes the master: the program's line sees a hang-up. The far end hears nothing more.
  void HangUp();
  // Hangs up and lets go of the device as well, as a far end that exits does: the pty's number
  // is free for the next pty opened once the program has closed its side too.
  void HangUpAndLetGo();

  // The device's speed as its settings say now (B1200 until the program sets its own).
  speed_t SlaveSpeed() const;
  bool SlaveIsLocked() const;
  // Bytes sent towards the device that nobody there has read yet.
  std::size_t UnreadAtDevice() const;

 private:
  void Run();
  void Answer(int master, const std::string& answer) const;
  void StopReading();

  int master_ = -1;
  int slave_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::string device_path_;
  mutable std::mutex mutex_;
  mutable std::condition_variable received_changed_;
  Mode mode_;
  std::string received_;
  std::vector<Clock::time_point> times_;
  bool reader_waiting_ = false;  // in its poll, with all it read counted
  std::thread thread_;
};

}  // namespace testing_support
