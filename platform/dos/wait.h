#pragma once
// The machine's one wait: the only place the process ever sleeps. One ppoll() over the signal
// pipe, the terminal's keys and everything watched, to an absolute deadline. While it waits the
// world goes on: whatever shows an event or reaches its wake time is attended at once (a COM
// port's line is serviced and its UART takes what arrived), and the instruction boundary runs
// between wake-ups, where the PC delivers its pending interrupt, so the program's interrupt
// routine runs during its own waits as it would on a PC.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dos/watched.h"

namespace dos {

class SignalPipe;

class Wait {
 public:
  using Clock = WaitClock;

  enum class Until { kDeadline, kKeyOrDeadline };
  enum class Woke { kDeadline, kKey, kEndAsked };

  // `instruction_boundary` runs on entry to every wait and key test and after every wake-up;
  // empty where there is no machine to run.
  explicit Wait(SignalPipe& signals, std::function<void()> instruction_boundary = {});
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;

  // `item` is watched from now on, for as long as the wait lives; any number of them.
  void Watch(Watched& item);
  // Keys come from `keys`, and its screen is flushed before every sleep.
  void UseKeySource(KeySource& keys);
  // What a request to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT; a terminal that went away counts
  // as SIGHUP) does. By default the run ends through the exit chain; a handler that returns
  // makes the wait it came in return kEndAsked.
  void OnEndRequest(std::function<void(int signal_number)> handler);

  // Sleeps until `deadline` (nullopt: no deadline) or, with kKeyOrDeadline, until a key waits.
  Woke WaitUntil(std::optional<Clock::time_point> deadline, Until until = Until::kDeadline);
  // Waits `milliseconds`; delays that follow one another are chained (see DelayDeadline).
  void DelayMs(std::uint16_t milliseconds);

  // An instruction boundary, then whether a key is waiting. Consumes nothing.
  bool KeyWaiting();
  // Waits for the next key byte and takes it.
  std::uint8_t ReadKey();

 private:
  void Boundary();
  std::optional<Clock::time_point> EarliestWake(std::optional<Clock::time_point> deadline) const;
  void Sleep(std::optional<Clock::time_point> wake);
  void CollectPolled();
  void HandleSignals();
  void ReadKeys();
  void SettleExpiredKeys(Clock::time_point now);
  void AttendDue(Clock::time_point due_by, Clock::time_point now);
  Woke CatchUp(Clock::time_point deadline);
  void AskToEnd(int signal_number);

  SignalPipe& signals_;
  std::function<void()> boundary_;
  std::function<void(int)> end_request_;
  std::vector<Watched*> watched_;
  KeySource* key_source_ = nullptr;

  std::vector<pollfd> fds_;       // rebuilt before every sleep: lines close and reopen
  std::vector<Watched*> polled_;  // what fds_ holds after the signal pipe and the keys
  std::deque<std::uint8_t> keys_;
  std::vector<std::uint8_t> decoded_;  // reused buffer between the key source and keys_
  std::optional<Clock::time_point> last_deadline_;
  bool end_asked_ = false;
};

}  // namespace dos
