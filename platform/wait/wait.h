#pragma once
// The machine's one wait: the only place the process ever sleeps. One sleep over the
// terminal's keys and everything watched (the lines, and the signal pipe where whoever booted the
// machine watches it), to an absolute deadline: a ppoll() over a few descriptors, and over many
// (a line check's ptys) an epoll set that keeps what it watches from one sleep to the next, since
// a poll() asks every tty whether it has input on every sleep, and over hundreds of them that
// costs more than the bytes they carry. While it waits the world goes on: whatever
// shows an event or reaches its wake time is attended at once (a COM port's line is serviced and
// its UART takes what arrived), and the instruction boundary runs between wake-ups, where the PC
// delivers its pending interrupt, so the program's interrupt routine runs during its own waits
// as it would on a PC.
//
// Whether a thing's descriptor is watched for input is decided here and nowhere else: only
// while its intake takes input (a UART with room, at its line's pace), and not at all during a
// wait shorter than the intake's patience, at whose end the thing is attended instead. So a
// line probe's echo is taken in at the end of its 10 ms with no wake-up of its own, and a
// descriptor that stays readable while its bytes must wait is never polled in a spin. Keys and
// signals always wake the wait at once.

#include <poll.h>
#include <sys/epoll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/wait/clock.h"
#include "platform/wait/delay_grid.h"
#include "platform/wait/watched.h"

namespace waiting {

class Wait {
 public:
  enum class Until { kDeadline, kKeyOrDeadline };
  enum class Woke { kDeadline, kKey, kEndAsked, kDone };
  // The fewest descriptors a sleep watches in the epoll set. Below, a ppoll() costs less: the
  // set is checked for each of its descriptors at every sleep, since one closed since (a line
  // reopened) leaves it by itself and another file may have its number now.
  static constexpr std::size_t kEpollFrom = 16;

  // Every time of the wait is read from `clock`. `instruction_boundary` runs on entry to every
  // wait and key test and after every wake-up; empty where there is no machine to run. Nothing
  // of the process is shared: a thread may have a wait of its own.
  explicit Wait(Clock clock = {}, std::function<void()> instruction_boundary = {});
  ~Wait();
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;

  // The wait's clock, for what is timed beside it, and the time by it.
  const Clock& TheClock() const { return clock_; }
  Clock::time_point Now() const { return clock_.Now(); }

  // `item` is watched from now on, for as long as the wait lives or until Unwatch; any number
  // of them. `intake`, where there is one, takes its input. Watched again, an item keeps its
  // place and gets the new intake.
  void Watch(Watched& item, Intake* intake = nullptr);
  void Unwatch(const Watched& item);
  // What runs on entry to every wait and key test and after every wake-up, from now on.
  void SetInstructionBoundary(std::function<void()> boundary);
  // Keys come from `keys`.
  void UseKeySource(KeySource& keys);
  // What runs before every sleep, from now on: what the program wrote is shown on its screen
  // before the process waits.
  void BeforeEverySleep(std::function<void()> show);
  // What a request to end (an ending signal, as whoever watches the signal pipe passes it on;
  // a terminal that went away counts as SIGHUP) does besides making the wait it came in return
  // kEndAsked: nothing by default; the screen program's machine ends the run through its exit
  // chain.
  void OnEndRequest(std::function<void(int signal_number)> handler);
  // A request to end, by `signal_number`: the handler runs, and the wait under way (or the next
  // one) returns kEndAsked.
  void RequestEnd(int signal_number);

  // Sleeps until `deadline` (nullopt: no deadline) or, with kKeyOrDeadline, until a key waits.
  Woke WaitUntil(std::optional<Clock::time_point> deadline, Until until = Until::kDeadline);
  // Sleeps until `done()` holds, asked before every sleep, or until `deadline`: kDone when it
  // held.
  Woke WaitFor(const std::function<bool()>& done,
               std::optional<Clock::time_point> deadline = std::nullopt);
  // Sleeps until `descriptor` shows one of `events` (or an error or hang-up), for at most
  // `patience`; whether it did. Everything watched goes on being attended meanwhile.
  bool UntilReady(int descriptor, short events, Clock::duration patience);
  // Waits `milliseconds`; delays that follow one another keep to a grid (see TimeDelay).
  void DelayMs(std::uint16_t milliseconds);

  // An instruction boundary, then whether a key is waiting. Consumes nothing.
  bool KeyWaiting();
  // Waits for the next key byte and takes it.
  std::uint8_t ReadKey();

 private:
  struct Entry {
    Watched* item;
    Intake* intake = nullptr;
    bool lazy = false;          // its input goes unwatched in the coming sleep, for its patience
    bool left_waiting = false;  // input went unwatched since it was last attended
    Intake::Readiness input;    // its intake's, as the coming sleep was chosen
  };

  Woke Block(std::optional<Clock::time_point> deadline, Until until,
             const std::function<bool()>& done, Clock::time_point now);
  void Boundary();
  // For each entry: whether its input is watched in the coming sleep, and from when.
  void ChooseInputWatch(std::optional<Clock::time_point> deadline, Clock::time_point now);
  // The next moment `entry` wants attention: its own wake time, or the moment input it can take
  // comes: when its input is due, and no sooner than its intake takes input again; while input
  // can come at all.
  std::optional<Clock::time_point> WakeOf(const Entry& entry, const Intake::Readiness& input) const;
  std::optional<Clock::time_point> WakeOf(const Entry& entry, Clock::time_point now) const;
  std::optional<Clock::time_point> EarliestWake(std::optional<Clock::time_point> deadline) const;
  void Sleep(std::optional<Clock::time_point> wake);
  void CollectPolled();
  void ReadKeys(short revents, Clock::time_point now);
  // `now` when the caller has read the clock already.
  void SettleExpiredKeys(std::optional<Clock::time_point> now);
  void Attend(Entry& entry, short revents, Clock::time_point now);
  void AttendDue(Clock::time_point due_by, Clock::time_point now);
  Woke CatchUp(Clock::time_point deadline, Clock::time_point now);
  Woke EndEarly(Woke woke, Clock::time_point now);
  // Sleeps on fds_ in the epoll set, its revents set as poll() sets them; false where one of
  // them cannot go into the set (a regular file, a closed descriptor), and nothing was slept.
  bool SleepInEpoll(const timespec* timeout);
  // The epoll set made to watch what fds_ asks for, and nothing else.
  bool Register();

  Clock clock_;
  std::function<void()> boundary_;
  std::function<void(int)> end_request_;
  std::function<void()> before_sleep_;
  std::vector<Entry> watched_;
  KeySource* key_source_ = nullptr;

  std::vector<pollfd> fds_;          // rebuilt before every sleep: lines close and reopen
  std::vector<std::size_t> polled_;  // the entries fds_ holds after the keys
  // What the epoll set watches, by descriptor, and what this sleep wants of it, both sorted.
  struct Interest {
    int descriptor;
    std::uint32_t events;
    std::uint32_t shown = 0;
    auto operator<=>(const Interest&) const = default;
  };
  int epoll_ = -1;  // -1: none could be made, and every sleep is a ppoll()
  std::vector<Interest> registered_;
  std::vector<Interest> wanted_;
  std::vector<epoll_event> ready_;
  std::deque<std::uint8_t> keys_;
  std::vector<std::uint8_t> decoded_;  // reused buffer between the key source and keys_
  // Where the last delay ended on its grid (nullopt: none, or it was cut short), and what ran
  // since it ended.
  std::optional<Clock::time_point> delay_grid_;
  SincePreviousDelay since_delay_ = SincePreviousDelay::kOwnStatements;
  bool end_asked_ = false;
};

}  // namespace waiting
