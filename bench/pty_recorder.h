#pragma once
// The far end of a pty master: a thread that reads everything the other side writes, stamps
// every byte with the monotonic clock as it comes, and, as an echoing far end, sends it back.
// Reading never stops while the recorder lives, so the writer never blocks on a full pty.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/monotonic.h"

namespace bench {

class PtyRecorder {
 public:
  enum class Answer { kSilent, kEcho };
  // kPoll sleeps in poll() until a byte comes, so each stamp carries this thread's own wake-up
  // latency; kSpin polls without sleeping and takes a processor, so the stamp is the moment the
  // byte reached the master.
  enum class Wake { kPoll, kSpin };

  PtyRecorder(int master, Answer answer, Wake wake = Wake::kPoll);  // throws std::runtime_error
  ~PtyRecorder();
  PtyRecorder(const PtyRecorder&) = delete;
  PtyRecorder& operator=(const PtyRecorder&) = delete;

  // Bytes towards the other side: keys, for a terminal.
  void Send(std::string_view bytes) const;

  std::size_t Count() const;
  std::vector<Nanos> Times() const;
  std::string Bytes() const;
  std::optional<Nanos> FirstTime() const;
  // The bytes that came in [from, to), and how many.
  std::string BytesBetween(Nanos from, Nanos to) const;

  // False when `count` bytes have not come within `timeout`.
  bool WaitForCount(std::size_t count, Nanos timeout) const;
  // False when the other side has not gone quiet for `quiet` within `timeout`.
  bool WaitForQuiet(Nanos quiet, Nanos timeout) const;

 private:
  void Run();

  int master_;
  Answer answer_;
  Wake wake_;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::string bytes_;
  std::vector<Nanos> times_;
  std::thread thread_;
};

}  // namespace bench
