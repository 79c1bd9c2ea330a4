// A long run's intervals: a line's record cut into intervals that add up to it, and the pass
// board's cut, which the status line shares with them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check/interval_report.h"
#include "check/line_interval.h"
#include "check/pass_board.h"
#include "check/status_line_keeper.h"

namespace check {
namespace {

using namespace std::chrono_literals;
using probe::Verdict;

line::LineErrorReading Counted(std::uint32_t frame, std::uint32_t brk = 0) {
  return {.counts =
              line::LineErrorCounts{
                  .frame = frame, .parity = 0, .overrun = 0, .buffer_overrun = 0, .brk = brk},
          .why = nullptr};
}

// Passes of `verdict`, each answered after `round_trip` where it is Sending, else lost.
void Passes(LineRecord& record, std::uint64_t count, Verdict verdict,
            std::chrono::microseconds round_trip = 1042us) {
  for (std::uint64_t i = 0; i < count; ++i) {
    record.verdicts.Add(verdict);
    if (verdict == Verdict::kSending) {
      record.AddRoundTrip(round_trip);
    } else {
      ++record.lost;
    }
  }
}

TEST(CutInterval, ALinesIntervalsFollowEachOtherAndAddUpToItsRecord) {
  LineRecord record;
  record.interval.round_trips.emplace();
  record.interval.line_errors = Counted(7);
  Passes(record, 30, Verdict::kSending);
  const LineInterval first = CutInterval(record, Counted(9));
  Passes(record, 5, Verdict::kShort);
  Passes(record, 15, Verdict::kSending, 16ms);
  const LineInterval second = CutInterval(record, Counted(9, 1));

  EXPECT_EQ(first.from_pass, 1u);
  EXPECT_EQ(first.to_pass, 30u);
  EXPECT_EQ(first.verdicts.Of(Verdict::kSending), 30u);
  EXPECT_EQ(first.round_trips.Count(), 30u);
  EXPECT_EQ(first.lost, 0u);
  ASSERT_TRUE(first.line_errors);
  EXPECT_EQ(first.line_errors->frame, 2u);

  EXPECT_EQ(second.from_pass, 31u);
  EXPECT_EQ(second.to_pass, 50u);
  EXPECT_EQ(second.verdicts.Of(Verdict::kShort), 5u);
  EXPECT_EQ(second.verdicts.Of(Verdict::kSending), 15u);
  EXPECT_EQ(second.lost, 5u);
  // The interval's own round trips, not the run's: every one of them 16 ms.
  EXPECT_EQ(second.round_trips.Count(), 15u);
  EXPECT_GT(*second.round_trips.Quantile(0.5), 15ms);
  ASSERT_TRUE(second.line_errors);
  EXPECT_EQ(second.line_errors->frame, 0u);
  EXPECT_EQ(second.line_errors->brk, 1u);

  VerdictCounts sum = first.verdicts;
  sum += second.verdicts;
  EXPECT_EQ(sum, CountsOf(record.verdicts));
  EXPECT_EQ(first.round_trips.Count() + second.round_trips.Count(), record.round_trips.Count());
  EXPECT_EQ(first.lost + second.lost, record.lost);
  EXPECT_TRUE(CutInterval(record, Counted(9, 1)).Empty()) << "nothing since the last cut";
}

// The counters are 32 bits and wrap; a line that cannot tell at one end gives no change.
TEST(CutInterval, LineErrorsAcrossAWrapAndWithoutCounts) {
  LineRecord record;
  record.interval.line_errors = Counted(0xFFFFFFFE);
  Passes(record, 1, Verdict::kSending);
  const LineInterval wrapped = CutInterval(record, Counted(3));
  ASSERT_TRUE(wrapped.line_errors);
  EXPECT_EQ(wrapped.line_errors->frame, 5u);

  const LineInterval gone = CutInterval(record, {.counts = std::nullopt, .why = "gone"});
  EXPECT_FALSE(gone.line_errors);
  EXPECT_STREQ(gone.line_errors_why, "gone");
  const LineInterval back = CutInterval(record, Counted(4));
  EXPECT_FALSE(back.line_errors) << "no counts at its start";
  EXPECT_STREQ(back.line_errors_why, "gone");
  EXPECT_NE(IntervalJson(record, back).find("\"line_errors\":null,\"line_errors_why\":\"gone\""),
            std::string::npos);
}

// A run ended just after a cut settles its last probes after its last pass.
TEST(IntervalText, AnIntervalWithoutPassesFallsAfterTheLastOne) {
  LineRecord record;
  record.name = "none";
  record.com = 2;
  Passes(record, 10, Verdict::kShort);
  CutInterval(record, {});
  record.lost += 3;
  const LineInterval last = CutInterval(record, {.counts = std::nullopt, .why = "no counts"});
  EXPECT_FALSE(last.Empty());
  EXPECT_EQ(IntervalText(record, last),
            "interval none (COM2) after pass 10: Sending 0, Short 0, Failure 0; round trip no "
            "answers, 3 lost; line errors not counted (no counts)\n");
}

// One thread of a board, driven by hand.
class BoardCut : public testing::Test {
 protected:
  // The thread ends `pass`; where it is to put tallies, a line's own.
  PassBoard::Orders EndPass(std::uint64_t pass) {
    const PassBoard::Orders orders = board_.PassEnding(0, pass);
    if (orders.put_tallies) {
      LineTally tally;
      tally.verdicts.Add(Verdict::kSending);
      if (orders.cut) tally.cut = std::make_shared<const LineCut>();
      board_.Put(0, tally);
      board_.Answered();
    }
    return orders;
  }

  PassBoard board_{1, 1, 10};
};

TEST_F(BoardCut, CutsAtThePassItNamesAndNowhereElse) {
  EndPass(1);
  EXPECT_EQ(board_.AskSnapshot(true), 2u);
  EXPECT_TRUE(board_.SnapshotUnderWay());
  EXPECT_FALSE(board_.AskSnapshot()) << "one at a time";
  const PassBoard::Orders orders = EndPass(2);
  EXPECT_TRUE(orders.put_tallies);
  EXPECT_TRUE(orders.cut);
  const auto taken = board_.Taken();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->cut);
  EXPECT_NE(taken->lines[0].cut, nullptr);
  EXPECT_FALSE(board_.SnapshotUnderWay());

  EXPECT_EQ(board_.AskSnapshot(), 3u);
  EXPECT_FALSE(EndPass(3).cut) << "the status line's snapshot cuts nothing";
}

// The last pass's interval is the end's, cut from the records after it.
TEST_F(BoardCut, NoCutAtTheLastPass) {
  for (std::uint64_t pass = 1; pass <= 9; ++pass) EndPass(pass);
  EXPECT_FALSE(board_.AskSnapshot(true));
  EXPECT_FALSE(board_.SnapshotUnderWay());
  EXPECT_EQ(board_.AskSnapshot(), 10u) << "a snapshot that cuts nothing still may";
}

// The status line asking while the intervals' cut is on its way is refused for that alone: it
// waits for the cut and shows it, and goes on after.
TEST_F(BoardCut, TheStatusLineShowsTheCutAndKeepsGoing) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  StatusLineKeeper keeper(out, 10, {"loopback"});
  const waiting::TimePoint start{};
  EndPass(1);
  ASSERT_EQ(board_.AskSnapshot(true), 2u);
  EXPECT_EQ(keeper.Tick(start, board_), std::nullopt);
  EndPass(2);
  EXPECT_EQ(keeper.Tick(start, board_), start + kStatusInterval) << "shown";
  EXPECT_EQ(keeper.Tick(start + kStatusInterval, board_), std::nullopt) << "the next asked";
  EXPECT_TRUE(board_.SnapshotUnderWay()) << "the keeper has not given up";
  EndPass(3);
  EXPECT_EQ(keeper.Tick(start + kStatusInterval, board_), start + 2 * kStatusInterval);
  std::rewind(out);
  std::string shown(256, '\0');
  shown.resize(std::fread(shown.data(), 1, shown.size(), out));
  std::fclose(out);
  EXPECT_NE(shown.find("pass 2/10"), std::string::npos) << shown;
  EXPECT_NE(shown.find("pass 3/10"), std::string::npos) << shown;
}

}  // namespace
}  // namespace check
