#include "check/line_share.h"

#include <algorithm>
#include <utility>

#include "check/probe_timing.h"

namespace check {

namespace {

// A pass that starts this late leaves the grid and starts one of its own from there, so that
// its window is the whole 10 ms: a stall of the machine shifts the passes, never shortens one.
constexpr auto kLateStart = std::chrono::milliseconds(2);

}  // namespace

LineShare::LineShare(std::size_t thread, std::size_t first_line,
                     std::vector<std::unique_ptr<LineWork>> works, waiting::Wait& wait)
    : thread_(thread), first_line_(first_line), works_(std::move(works)), wait_(wait) {}

bool LineShare::Run(const PassGrid& grid, PassBoard& board,
                    const std::function<void()>& after_pass) {
  bool whole = true;
  std::uint64_t passes = 0;
  waiting::TimePoint slot = grid.first_slot;
  while (grid.probe && (grid.passes == 0 || passes < grid.passes)) {
    const waiting::TimePoint start = wait_.Now();
    if (start - slot > kLateStart) slot = start;
    for (const auto& work : works_) work->StartPass();
    const PassBoard::Orders orders =
        WaitOutPass(slot + kProbeWait, passes, board) ? board.PassEnding(thread_, passes + 1)
                                                      : PassBoard::Orders{.cut_off = true};
    if (orders.cut_off) {
      for (const auto& work : works_) work->AbandonPass();
      whole = false;
      break;
    }
    for (const auto& work : works_) work->EndPass();
    ++passes;
    slot += kPassPeriod;
    if (orders.put_tallies) PutTallies(board, orders.cut);
    if (after_pass) after_pass();
    if (orders.last) {
      whole = grid.passes != 0 && passes == grid.passes;
      break;
    }
  }
  if (whole) whole = RunTests();
  for (const auto& work : works_) work->Finish();
  return whole;
}

bool LineShare::RunTests() {
  for (const auto& work : works_) work->StartTests();
  const auto done = [this] {
    return std::all_of(works_.begin(), works_.end(),
                       [](const auto& work) { return work->TestsDone(); });
  };
  if (wait_.WaitFor(done) == waiting::Wait::Woke::kDone) return true;
  for (const auto& work : works_) work->AbandonTests();
  return false;
}

bool LineShare::WaitOutPass(waiting::TimePoint deadline, std::uint64_t passes, PassBoard& board) {
  while (wait_.WaitUntil(deadline) != waiting::Wait::Woke::kDeadline) {
    // An end asked falls after the latest pass any thread has come to: this thread may be
    // behind it still.
    if (passes >= board.AskEnd()) return false;
  }
  return true;
}

void LineShare::PutTallies(PassBoard& board, bool cut) {
  for (std::size_t i = 0; i < works_.size(); ++i) {
    board.Put(first_line_ + i, cut ? works_[i]->CutTally() : works_[i]->Tally());
  }
  board.Answered();
}

}  // namespace check
