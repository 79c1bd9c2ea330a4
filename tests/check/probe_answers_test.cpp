#include "check/probe_answers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace check {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = ProbeAnswers::Clock;

// A line probed every 10 ms from a start of its own.
struct ProbedLine {
  Clock::time_point start = Clock::time_point() + std::chrono::hours(1);
  ProbeAnswers answers;
  RoundTrips trips;

  Clock::time_point At(Clock::duration since_start) const { return start + since_start; }
  void ProbeAt(Clock::duration since_start) { answers.Sent(At(since_start)); }
  void AnswerAt(Clock::duration since_start, std::size_t count = 1) {
    answers.Arrived(At(since_start), count, trips);
  }
};

TEST(ProbeAnswers, AnAnswerWithinThePassIsTimedFromItsOwnProbe) {
  ProbedLine line;
  for (int pass = 0; pass < 10; ++pass) {
    line.ProbeAt(milliseconds(10 * pass));
    line.AnswerAt(milliseconds(10 * pass) + microseconds(1042));
  }
  EXPECT_EQ(line.trips.Count(), 10u);
  EXPECT_EQ(line.trips.Max(), microseconds(1042));
}

TEST(ProbeAnswers, AnswersLaterThanTheNextProbeAreTimedFromTheProbesTheyAnswer) {
  ProbedLine line;  // an echo 15 ms late: each answer comes in the next pass
  for (int pass = 0; pass < 10; ++pass) {
    line.ProbeAt(milliseconds(10 * pass));
    if (pass > 0) line.AnswerAt(milliseconds(10 * pass - 10 + 15));
  }
  EXPECT_EQ(line.trips.Count(), 9u);
  EXPECT_EQ(line.trips.Max(), milliseconds(15));
  const std::chrono::duration<double, std::milli> median = *line.trips.Quantile(0.5);
  EXPECT_NEAR(median.count(), 15.0, 0.15);
}

TEST(ProbeAnswers, TellsWhichAnswersCameTooLateForAPassJudgedShort) {
  ProbedLine line;  // an echo 15 ms late: the first pass is judged before its answer comes
  line.ProbeAt(milliseconds(0));
  line.answers.JudgedShort();
  line.ProbeAt(milliseconds(10));
  EXPECT_EQ(line.answers.Arrived(line.At(milliseconds(15)), 1, line.trips), 1u);
  EXPECT_EQ(line.answers.Arrived(line.At(milliseconds(25)), 1, line.trips), 0u)
      << "the second pass got the first one's answer in time and was not Short";
  line.ProbeAt(milliseconds(20));
  EXPECT_EQ(line.answers.Arrived(line.At(milliseconds(21)), 1, line.trips), 0u);
}

TEST(ProbeAnswers, BytesHeldByALatencyTimerAnswerTheOldestProbesFirst) {
  ProbedLine line;  // probes at 0 and 10 ms, both answers handed over together at 16 ms
  line.ProbeAt(milliseconds(0));
  line.ProbeAt(milliseconds(10));
  line.AnswerAt(milliseconds(16), 2);
  EXPECT_EQ(line.trips.Count(), 2u);
  EXPECT_EQ(line.trips.Max(), milliseconds(16));
  EXPECT_LT(*line.trips.Quantile(0.5), milliseconds(7));
}

TEST(ProbeAnswers, AFarEndThatStartsAnsweringAnswersTheLatestProbe) {
  ProbedLine line;  // silent for half a second, then an echo within 0.1 ms
  for (int pass = 0; pass < 50; ++pass) line.ProbeAt(milliseconds(10 * pass));
  for (int pass = 50; pass < 60; ++pass) {
    line.ProbeAt(milliseconds(10 * pass));
    line.AnswerAt(milliseconds(10 * pass) + microseconds(80));
  }
  EXPECT_EQ(line.trips.Count(), 10u);
  EXPECT_EQ(line.trips.Max(), microseconds(80));
}

TEST(ProbeAnswers, ALostProbeIsForgottenAndBytesNoProbeWaitsForAnswerNothing) {
  ProbedLine line;
  line.AnswerAt(milliseconds(0));  // noise before any probe
  line.ProbeAt(milliseconds(0));   // lost
  line.ProbeAt(milliseconds(150));
  line.AnswerAt(milliseconds(151), 3);  // one answer and two bytes of noise
  EXPECT_EQ(line.trips.Count(), 1u);
  EXPECT_EQ(line.trips.Max(), milliseconds(1));
}

}  // namespace
}  // namespace check
