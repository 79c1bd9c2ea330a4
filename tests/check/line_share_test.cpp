// Shares of a run's lines on threads of their own, each in a wait of its own, as the check
// runs them, with lines whose work only counts its passes: one thread held up in the middle of a
// pass while the other runs on, as a loaded machine holds a thread up.

#include "check/line_share.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wait/doorbell.h"

namespace check {
namespace {

using namespace std::chrono_literals;

// What a thread's lines went through, read by the test while the threads run.
struct Passes {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t started = 0;
  std::uint64_t ended = 0;
  std::uint64_t abandoned = 0;
  std::uint64_t finished = 0;
  // StartPass of pass `hold_at` waits until `held` is false again.
  std::uint64_t hold_at = 0;
  bool held = false;
  bool holding = false;

  // Waits until `done` holds, for at most a minute; whether it did.
  template <typename Done>
  bool WaitFor(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return done(*this); });
  }
  void Release() {
    {
      const std::scoped_lock lock(mutex);
      held = false;
    }
    changed.notify_all();
  }
};

class CountingWork final : public LineWork {
 public:
  explicit CountingWork(Passes& passes) : passes_(passes) {}
  void StartPass() override {
    std::unique_lock lock(passes_.mutex);
    ++passes_.started;
    if (passes_.started == passes_.hold_at) {
      passes_.holding = true;
      passes_.changed.notify_all();
      passes_.changed.wait(lock, [this] { return !passes_.held; });
    }
  }
  void EndPass() override {
    {
      const std::scoped_lock lock(passes_.mutex);
      ++passes_.ended;
      tally_.verdicts.Add(probe::Verdict::kSending);
    }
    passes_.changed.notify_all();
  }
  void AbandonPass() override { Count(passes_.abandoned); }
  void Finish() override { Count(passes_.finished); }
  LineTally Tally() const override { return tally_; }

 private:
  void Count(std::uint64_t& count) {
    {
      const std::scoped_lock lock(passes_.mutex);
      ++count;
    }
    passes_.changed.notify_all();
  }

  Passes& passes_;
  LineTally tally_;
};

// One thread of the run: its wait, the bell that asks it to end, its one line.
struct ShareThread {
  ShareThread(std::size_t index, std::size_t lines, Passes& passes)
      : end_bell(waiting::Doorbell::Make([this] { wait.RequestEnd(0); })) {
    wait.Watch(*end_bell);
    std::vector<std::unique_ptr<LineWork>> works;
    for (std::size_t i = 0; i < lines; ++i) works.push_back(std::make_unique<CountingWork>(passes));
    share = std::make_unique<LineShare>(index, index * lines, std::move(works), wait);
  }
  ~ShareThread() { wait.Unwatch(*end_bell); }
  void Start(const PassGrid& grid, PassBoard& board) {
    thread = std::thread([this, grid, &board] { whole = share->Run(grid, board); });
  }

  waiting::Wait wait;
  std::unique_ptr<waiting::Doorbell> end_bell;
  std::unique_ptr<LineShare> share;
  std::thread thread;
  bool whole = false;
};

// Thread 1 is held up in its third pass; the end is asked once thread 0 has judged six. Thread
// 0 stops there, its pass under way dropped; thread 1, released, goes on up to the same pass,
// and both lines end with the same number of passes.
TEST(LineShare, AnEndFallsAfterTheSamePassOnAThreadHeldUp) {
  Passes ahead;
  Passes behind;
  {
    const std::scoped_lock lock(behind.mutex);
    behind.hold_at = 3;
    behind.held = true;
  }
  PassBoard board(2, 2, 0);
  ShareThread first(0, 1, ahead);
  ShareThread second(1, 1, behind);
  ASSERT_TRUE(first.end_bell && second.end_bell);
  const PassGrid grid{.first_slot = first.wait.Now(), .passes = 0};
  first.Start(grid, board);
  second.Start(grid, board);
  ASSERT_TRUE(behind.WaitFor([](const Passes& p) { return p.holding; }));
  ASSERT_TRUE(ahead.WaitFor([](const Passes& p) { return p.ended >= 6; }));

  const std::uint64_t end = board.AskEnd();
  EXPECT_GE(end, 6u);
  first.end_bell->Ring();
  second.end_bell->Ring();
  behind.Release();
  first.thread.join();
  second.thread.join();

  EXPECT_FALSE(first.whole);
  EXPECT_FALSE(second.whole);
  EXPECT_EQ(ahead.ended, end);
  EXPECT_EQ(ahead.abandoned, 1u) << "the pass under way when the end came";
  EXPECT_EQ(behind.ended, end) << "the thread behind went on up to the end";
  EXPECT_EQ(behind.abandoned, 0u);
  EXPECT_EQ(behind.started, end);
  EXPECT_EQ(ahead.finished, 1u);
  EXPECT_EQ(behind.finished, 1u);
}

// A snapshot asked while thread 1 is held up shows every line after the same pass: the one
// after the latest that thread 0 had ended, which thread 1 reaches only once released. The
// passes asked for end the run on both, whole.
TEST(LineShare, ASnapshotWaitsForTheThreadBehindAndThePlannedPassesEndBoth) {
  Passes ahead;
  Passes behind;
  {
    const std::scoped_lock lock(behind.mutex);
    behind.hold_at = 3;  // its second pass: two lines start each
    behind.held = true;
  }
  std::mutex answered_mutex;
  std::condition_variable answered_changed;
  bool answered = false;
  PassBoard board(4, 2, 40, [&] {
    {
      const std::scoped_lock lock(answered_mutex);
      answered = true;
    }
    answered_changed.notify_all();
  });
  ShareThread first(0, 2, ahead);
  ShareThread second(1, 2, behind);
  ASSERT_TRUE(first.end_bell && second.end_bell);
  const PassGrid grid{.first_slot = first.wait.Now(), .passes = 40};
  first.Start(grid, board);
  second.Start(grid, board);
  ASSERT_TRUE(behind.WaitFor([](const Passes& p) { return p.holding; }));
  ASSERT_TRUE(ahead.WaitFor([](const Passes& p) { return p.ended >= 2 * 5; }));

  const auto asked = board.AskSnapshot();
  ASSERT_TRUE(asked);
  EXPECT_GE(*asked, 6u);
  EXPECT_FALSE(board.Taken()) << "thread 1 is held up in its second pass";
  behind.Release();
  {
    std::unique_lock lock(answered_mutex);
    ASSERT_TRUE(answered_changed.wait_for(lock, 60s, [&] { return answered; }));
  }
  const auto taken = board.Taken();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->pass, *asked);
  ASSERT_EQ(taken->lines.size(), 4u);
  for (const LineTally& line : taken->lines) EXPECT_EQ(line.verdicts.Passes(), *asked);

  first.thread.join();
  second.thread.join();
  EXPECT_TRUE(first.whole);
  EXPECT_TRUE(second.whole);
  EXPECT_EQ(ahead.ended, 2 * 40u);
  EXPECT_EQ(behind.ended, 2 * 40u);
  EXPECT_EQ(ahead.abandoned + behind.abandoned, 0u);
}

}  // namespace
}  // namespace check
