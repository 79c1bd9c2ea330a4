#pragma once
// Where the threads that run a check's lines meet: between two passes, and nowhere else. Each
// thread keeps its own lines' records to itself while the run goes; at the end of every pass it
// tells the board how many passes it has ended, and the board tells it what the run asks of it
// there. A pass counts as ended for the board from the moment its thread tells it so, just
// before judging it.
//
//   - A snapshot. The thread that started the run asks for one, and the board names the pass
//     after the latest that any thread has ended; each thread puts its lines' tallies on the
//     board at the end of that pass of its own. Once every thread has, the board shows every
//     line as it stood after the same number of passes, whichever moment each thread got there,
//     and goes on showing it until the next request. A snapshot may cut the run's intervals
//     besides: each line's interval then ends at that pass, on every line alike.
//   - The end. Asked for from any thread, it falls after the latest pass that any thread has
//     come to, so that every line has the same number of passes in the report: a thread that has
//     judged that pass cuts off the one under way, and a thread behind goes on up to it.
//
// A thread takes the board's lock once a pass; nobody else takes it but to ask.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "check/line_work.h"

namespace check {

class PassBoard {
 public:
  // `lines` in all, run by `threads` threads, each making `planned` passes (0: until the end is
  // asked). `answered` runs on the thread that puts the last tallies of a snapshot.
  PassBoard(std::size_t lines, std::size_t threads, std::uint64_t planned,
            std::function<void()> answered = {});

  // ---- The asker's side: the thread that started the run ----

  // A snapshot asked for, one that cuts the lines' intervals where `cut`: the pass it will
  // show, or nullopt where none can be taken (one is still on its way, no pass is left, or the
  // end has been asked; no cut at the last pass, where the end cuts the last interval).
  std::optional<std::uint64_t> AskSnapshot(bool cut = false);
  // A snapshot asked for has not come yet: one asked now would be refused for that alone.
  bool SnapshotUnderWay() const;
  struct Snapshot {
    std::uint64_t pass;
    std::span<const LineTally> lines;  // in the run's order; valid until the next request
    bool cut = false;
  };
  // Once every thread has put its lines' tallies for the latest request.
  std::optional<Snapshot> Taken() const;

  // The end of the run: the number of passes after which every line ends. Asked again, the same.
  std::uint64_t AskEnd();

  // ---- A thread's side ----

  struct Orders {
    bool cut_off = false;      // the end falls before it: it is abandoned, and none follows
    bool put_tallies = false;  // once it is judged: each of its lines' tallies by Put, then
                               // Answered
    bool cut = false;          // those tallies end the lines' intervals
    bool last = false;         // once it is judged, none follows
  };
  // Thread `thread` has come to the end of its pass `pass` (counted from 1), before judging it:
  // a pass told of here is judged unless cut off, so that an end asked meanwhile falls after it.
  Orders PassEnding(std::size_t thread, std::uint64_t pass);
  // The tally of line `line` (its place in the run's order) for the snapshot under way.
  void Put(std::size_t line, const LineTally& tally);
  void Answered();

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint64_t> ended_;  // the latest pass told of, by each thread
  std::uint64_t planned_;
  std::function<void()> answered_callback_;
  std::optional<std::uint64_t> snapshot_pass_;
  bool snapshot_cuts_ = false;
  std::size_t answers_ = 0;
  std::optional<std::uint64_t> end_;
  std::vector<LineTally> tallies_;  // put outside the lock, by each thread at its own places
};

}  // namespace check
