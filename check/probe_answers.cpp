#include "check/probe_answers.h"

namespace check {

void ProbeAnswers::Sent(Clock::time_point when) {
  if (!last_heard_) last_heard_ = when;
  ForgetLost(when);
  waiting_.push_back({when});
}

void ProbeAnswers::JudgedShort() {
  if (!waiting_.empty()) waiting_.back().judged_short = true;
}

std::size_t ProbeAnswers::Arrived(Clock::time_point when, std::size_t count, RoundTrips& trips) {
  if (last_heard_ && when - *last_heard_ > kLongestRoundTrip && waiting_.size() > 1) {
    waiting_.erase(waiting_.begin(), waiting_.end() - 1);
  }
  last_heard_ = when;
  ForgetLost(when);
  std::size_t too_late = 0;
  for (; count > 0 && !waiting_.empty(); --count) {
    trips.Add(when - waiting_.front().sent);
    if (waiting_.front().judged_short) ++too_late;
    waiting_.pop_front();
  }
  return too_late;
}

void ProbeAnswers::ForgetLost(Clock::time_point now) {
  while (!waiting_.empty() && now - waiting_.front().sent > kLongestRoundTrip) {
    waiting_.pop_front();
  }
}

}  // namespace check
