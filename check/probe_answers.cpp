#include "check/probe_answers.h"

#include <algorithm>

#include "check/probe_timing.h"

namespace check {

namespace {

using Duration = ProbeAnswers::Clock::duration;

// Answers to two probes in a row lie a pass apart; half of that tells which one is meant.
constexpr Duration kSlack = kPassPeriod / 2;

}  // namespace

void ProbeAnswers::Sent(Clock::time_point when) {
  if (!first_sent_) first_sent_ = when;
  if (AnswersWithinThePass()) {
    // Its answer would have come by now.
    record_.lost += waiting_.size();
    waiting_.clear();
  }
  ForgetOverdue(when);
  waiting_.push_back({when});
  pass_open_ = true;
}

void ProbeAnswers::PassEnded(bool judged_short) {
  if (!pass_open_) return;
  pass_open_ = false;
  if (open_pass_answer_) {
    record_.AddRoundTrip(*open_pass_answer_);
    open_pass_answer_.reset();
  } else if (judged_short && !waiting_.empty()) {
    waiting_.back().judged_short = true;
  }
}

void ProbeAnswers::PassAbandoned() {
  if (!pass_open_) return;
  pass_open_ = false;
  if (open_pass_answer_) {
    open_pass_answer_.reset();
  } else if (!waiting_.empty()) {
    waiting_.pop_back();
  }
}

void ProbeAnswers::Arrived(Clock::time_point when, std::size_t count) {
  if (waiting_.empty() || count == 0) return;
  if (!typical_) {
    // The first answer: for the latest probes where the line has only now started answering.
    const bool started_late = when - *first_sent_ > kLongestRoundTrip;
    const std::size_t passed_over = started_late && waiting_.size() > count
                                        ? waiting_.size() - count
                                        : 0;
    record_.lost += passed_over;
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(passed_over));
  } else {
    ForgetOverdue(when);
    // Sooner than the line answers: the answer to a probe already paired with the answer
    // before it, which was a late one. Pairing it on would shift every answer after it. (The
    // later bytes of a burst answer later probes, and come sooner after them.)
    if (!waiting_.empty() && when - waiting_.front().sent < shortest_ - kSlack) return;
  }
  for (; count > 0 && !waiting_.empty(); --count) {
    const Duration round_trip = when - waiting_.front().sent;
    // The open pass's probe is the latest, so the last in the queue while it waits.
    const bool of_open_pass = pass_open_ && !open_pass_answer_ && waiting_.size() == 1;
    Answer(waiting_.front(), of_open_pass, round_trip);
    waiting_.pop_front();
  }
}

void ProbeAnswers::Finish(Clock::time_point now) {
  if (!typical_ || AnswersWithinThePass()) {
    // Every pass is over: a line that answers within its pass, or never answered at all, has
    // given every answer it will give.
    record_.lost += waiting_.size();
    waiting_.clear();
    return;
  }
  ForgetOverdue(now);
}

void ProbeAnswers::Answer(const Waiting& probe, bool of_open_pass, Duration round_trip) {
  recent_[recent_count_ % kRecentTrips] = round_trip;
  ++recent_count_;
  UpdateTiming();
  if (of_open_pass) {
    open_pass_answer_ = round_trip;
    return;
  }
  record_.AddRoundTrip(round_trip);
  if (probe.judged_short) ++record_.short_passes_answered_late;
}

// The median of the latest round trips, and their range: a latency timer hands over what it
// held at any point of its period, and a network's delay wanders.
void ProbeAnswers::UpdateTiming() {
  const auto size = static_cast<std::ptrdiff_t>(std::min(recent_count_, kRecentTrips));
  std::array<Duration, kRecentTrips> sorted = recent_;
  std::sort(sorted.begin(), sorted.begin() + size);
  typical_ = sorted[static_cast<std::size_t>(size / 2)];
  shortest_ = sorted.front();
  longest_ = sorted[static_cast<std::size_t>(size - 1)];
}

bool ProbeAnswers::AnswersWithinThePass() const {
  return typical_ && *typical_ + kSlack <= kPassPeriod;
}

void ProbeAnswers::ForgetOverdue(Clock::time_point now) {
  const Duration longest = kLongestRoundTrip;
  const Duration patience = typical_ ? std::min(longest_ + kSlack, longest) : longest;
  while (!waiting_.empty() && now - waiting_.front().sent > patience) {
    waiting_.pop_front();
    ++record_.lost;
  }
}

}  // namespace check
