#include "check/pass_board.h"

#include <algorithm>
#include <utility>

namespace check {

PassBoard::PassBoard(std::size_t lines, std::size_t threads, std::uint64_t planned,
                     std::function<void()> answered)
    : ended_(threads, 0),
      planned_(planned),
      answered_callback_(std::move(answered)),
      tallies_(lines) {}

std::optional<std::uint64_t> PassBoard::AskSnapshot(bool cut) {
  const std::scoped_lock lock(mutex_);
  if (snapshot_pass_ && answers_ < ended_.size()) return std::nullopt;
  if (end_) return std::nullopt;
  // No thread has ended it yet, and each will see the request when it does: it tells the board
  // of every pass under this same lock.
  const std::uint64_t pass = *std::max_element(ended_.begin(), ended_.end()) + 1;
  if (planned_ != 0 && pass > planned_) return std::nullopt;
  // The interval that ends at the last pass is the end's own: a cut there would leave the end
  // an interval without a pass.
  if (cut && pass == planned_) return std::nullopt;
  snapshot_pass_ = pass;
  snapshot_cuts_ = cut;
  answers_ = 0;
  return pass;
}

bool PassBoard::SnapshotUnderWay() const {
  const std::scoped_lock lock(mutex_);
  return snapshot_pass_ && answers_ < ended_.size();
}

std::optional<PassBoard::Snapshot> PassBoard::Taken() const {
  const std::scoped_lock lock(mutex_);
  if (!snapshot_pass_ || answers_ < ended_.size()) return std::nullopt;
  return Snapshot{*snapshot_pass_, tallies_, snapshot_cuts_};
}

std::uint64_t PassBoard::AskEnd() {
  const std::scoped_lock lock(mutex_);
  if (!end_) end_ = *std::max_element(ended_.begin(), ended_.end());
  return *end_;
}

PassBoard::Orders PassBoard::PassEnding(std::size_t thread, std::uint64_t pass) {
  const std::scoped_lock lock(mutex_);
  if (end_ && pass > *end_) return {.cut_off = true};
  ended_[thread] = pass;
  const bool put = snapshot_pass_ == pass;
  return {.put_tallies = put, .cut = put && snapshot_cuts_, .last = end_ == pass};
}

void PassBoard::Put(std::size_t line, const LineTally& tally) { tallies_[line] = tally; }

void PassBoard::Answered() {
  bool last = false;
  {
    const std::scoped_lock lock(mutex_);
    last = ++answers_ == ended_.size();
  }
  if (last && answered_callback_) answered_callback_();
}

}  // namespace check
