// Where a check's threads meet between two passes, driven here by hand as two threads at
// different passes would tell it: the end that falls after the same pass on every line, the
// snapshot that shows every line at one pass, and the status line kept from those snapshots.
// And how many threads a run takes.

#include "check/pass_board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/check_run.h"
#include "check/status_line_keeper.h"

namespace check {
namespace {

using probe::Verdict;

LineTally TallyOf(std::initializer_list<Verdict> verdicts) {
  LineTally tally;
  for (const Verdict verdict : verdicts) tally.verdicts.Add(verdict);
  return tally;
}

TEST(PassBoard, TheEndFallsAfterTheLatestPassAnyThreadHasComeTo) {
  PassBoard board(2, 2, 0);
  for (std::uint64_t pass = 1; pass <= 5; ++pass) board.PassEnding(0, pass);
  for (std::uint64_t pass = 1; pass <= 2; ++pass) board.PassEnding(1, pass);
  EXPECT_EQ(board.AskEnd(), 5u);
  board.PassEnding(1, 3);
  EXPECT_EQ(board.AskEnd(), 5u) << "asked again, the same";

  // The thread ahead has its next pass cut off; the one behind goes on up to it, and stops.
  EXPECT_TRUE(board.PassEnding(0, 6).cut_off);
  const PassBoard::Orders fourth = board.PassEnding(1, 4);
  EXPECT_FALSE(fourth.cut_off);
  EXPECT_FALSE(fourth.last);
  const PassBoard::Orders fifth = board.PassEnding(1, 5);
  EXPECT_FALSE(fifth.cut_off);
  EXPECT_TRUE(fifth.last);
  EXPECT_TRUE(board.PassEnding(1, 6).cut_off);
}

TEST(PassBoard, AnEndBeforeAnyPassLeavesNone) {
  PassBoard board(3, 3, 100);
  EXPECT_EQ(board.AskEnd(), 0u);
  for (std::size_t thread = 0; thread < 3; ++thread) {
    EXPECT_TRUE(board.PassEnding(thread, 1).cut_off) << thread;
  }
  EXPECT_FALSE(board.AskSnapshot()) << "no pass will come";
}

// Thread 0 is two passes ahead when the snapshot is asked; the snapshot shows both lines as
// they stood after the same pass, and only once both threads have put them.
TEST(PassBoard, ASnapshotShowsEveryLineAtOnePassOnceEveryThreadHasPutIt) {
  int answered = 0;
  PassBoard board(3, 2, 0, [&answered] { ++answered; });
  board.PassEnding(0, 1);
  board.PassEnding(0, 2);
  const auto asked = board.AskSnapshot();
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, 3u) << "after the latest pass any thread has ended";
  EXPECT_FALSE(board.AskSnapshot()) << "one on its way already";

  // Thread 1 (line 2) passes by its first two passes without putting anything.
  EXPECT_FALSE(board.PassEnding(1, 1).put_tallies);
  EXPECT_FALSE(board.PassEnding(1, 2).put_tallies);
  ASSERT_TRUE(board.PassEnding(0, 3).put_tallies);
  board.Put(0, TallyOf({Verdict::kSending, Verdict::kSending, Verdict::kShort}));
  board.Put(1, TallyOf({Verdict::kSending, Verdict::kSending, Verdict::kSending}));
  board.Answered();
  EXPECT_FALSE(board.Taken()) << "thread 1 has not put its line";
  EXPECT_EQ(answered, 0);
  EXPECT_FALSE(board.PassEnding(0, 4).put_tallies) << "once per request";

  ASSERT_TRUE(board.PassEnding(1, 3).put_tallies);
  board.Put(2, TallyOf({Verdict::kFailure, Verdict::kFailure, Verdict::kFailure}));
  board.Answered();
  EXPECT_EQ(answered, 1);
  const auto taken = board.Taken();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->pass, 3u);
  ASSERT_EQ(taken->lines.size(), 3u);
  for (const LineTally& line : taken->lines) EXPECT_EQ(line.verdicts.Passes(), 3u);
  EXPECT_EQ(taken->lines[0].verdicts.Latest(), Verdict::kShort);
  EXPECT_EQ(taken->lines[2].verdicts.Latest(), Verdict::kFailure);

  const auto next = board.AskSnapshot();
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 5u) << "thread 0 has ended its fourth";
  EXPECT_FALSE(board.Taken()) << "the new one is on its way";
}

TEST(PassBoard, NoSnapshotPastThePlannedPassesNorOnceTheEndIsAsked) {
  PassBoard planned(1, 1, 3);
  planned.PassEnding(0, 1);
  planned.PassEnding(0, 2);
  EXPECT_EQ(planned.AskSnapshot(), 3u) << "the last pass";
  planned.PassEnding(0, 3);
  planned.Put(0, {});
  planned.Answered();
  EXPECT_FALSE(planned.AskSnapshot()) << "no fourth pass comes";

  PassBoard ended(1, 1, 0);
  ended.PassEnding(0, 1);
  ended.AskEnd();
  EXPECT_FALSE(ended.AskSnapshot());
}

// A snapshot asked for a pass that the end then cuts off never comes: the run ends meanwhile,
// and nobody waits on it.
TEST(PassBoard, ASnapshotTheEndCutsOffIsNeverTaken) {
  PassBoard board(2, 2, 0);
  board.PassEnding(0, 1);
  ASSERT_EQ(board.AskSnapshot(), 2u);
  EXPECT_EQ(board.AskEnd(), 1u);
  EXPECT_TRUE(board.PassEnding(0, 2).cut_off);
  EXPECT_TRUE(board.PassEnding(1, 1).last);
  EXPECT_FALSE(board.Taken());
}

// The keeper shows a snapshot only once every thread has put it, waits its interval before it
// asks again, and stops asking once none can come.
TEST(StatusLineKeeper, ShowsEachSnapshotOnceTakenAndAsksForTheNextAfterItsInterval) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const auto written = [out] {
    std::fflush(out);
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  };
  PassBoard board(2, 2, 4);
  StatusLineKeeper keeper(out, 4, {"loopback", "none"});
  const waiting::TimePoint start{};
  EXPECT_FALSE(keeper.Tick(start, board)) << "asked; on its way";
  ASSERT_TRUE(board.PassEnding(0, 1).put_tallies);
  board.Put(0, TallyOf({Verdict::kSending}));
  board.Answered();
  EXPECT_FALSE(keeper.Tick(start, board));
  EXPECT_EQ(written(), "") << "thread 1 has not put its line";

  ASSERT_TRUE(board.PassEnding(1, 1).put_tallies);
  board.Put(1, TallyOf({Verdict::kShort}));
  board.Answered();
  const auto due = keeper.Tick(start + std::chrono::milliseconds(5), board);
  ASSERT_TRUE(due);
  EXPECT_EQ(*due, start + std::chrono::milliseconds(5) + kStatusInterval);
  const std::string first = written();
  EXPECT_NE(first.find("pass 1/4: 1 Sending, 1 Short;"), std::string::npos) << first;
  EXPECT_NE(first.find("none Short  loopback Sending"), std::string::npos) << first;

  board.PassEnding(0, 2);
  board.PassEnding(1, 2);
  EXPECT_EQ(keeper.Tick(*due - std::chrono::milliseconds(1), board), due) << "not due yet";
  EXPECT_FALSE(keeper.Tick(*due, board));
  EXPECT_EQ(written(), first) << "nothing new until the next is taken";
  ASSERT_TRUE(board.PassEnding(0, 3).put_tallies) << "the pass after the latest one ended";
  board.PassEnding(1, 3);

  // Both threads come to the last pass: the one asked is taken, and none is asked after it.
  board.Put(0, TallyOf({Verdict::kSending, Verdict::kSending, Verdict::kSending}));
  board.Answered();
  board.Put(1, TallyOf({Verdict::kShort, Verdict::kShort, Verdict::kSending}));
  board.Answered();
  const auto then = keeper.Tick(*due + std::chrono::milliseconds(30), board);
  EXPECT_NE(written().find("pass 3/4: 2 Sending;"), std::string::npos) << written();
  board.PassEnding(0, 4);
  board.PassEnding(1, 4);
  ASSERT_TRUE(then);
  EXPECT_FALSE(keeper.Tick(*then, board)) << "past the last pass";
  EXPECT_FALSE(keeper.Tick(*then + kStatusInterval, board)) << "over for good";
  std::fclose(out);
}

TEST(ThreadsFor, FollowsTheLinesAndTheProcessorsUnlessAsked) {
  const struct {
    std::size_t lines;
    unsigned processors;
    std::optional<std::size_t> asked;
    std::size_t threads;
  } cases[] = {
      {0, 8, std::nullopt, 1},
      {1, 8, std::nullopt, 1},
      {kLinesPerThread, 8, std::nullopt, 1},
      {kLinesPerThread + 1, 8, std::nullopt, 2},
      {512, 64, std::nullopt, (512 + kLinesPerThread - 1) / kLinesPerThread},
      {2048, 4, std::nullopt, 4},
      {2048, 1, std::nullopt, 1},
      {2048, 0, std::nullopt, 1},
      {40, 8, 4, 4},
      {40, 1, 4, 4},  // asked for: as many as asked, whatever the processors
      {3, 8, 16, 3},  // never more than the lines
      {0, 8, 16, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThreadsFor(c.lines, c.processors, c.asked), c.threads)
        << c.lines << " lines, " << c.processors << " processors, asked "
        << (c.asked ? std::to_string(*c.asked) : "none");
  }
}

}  // namespace
}  // namespace check
