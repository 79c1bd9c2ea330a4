#include "check/probe_answers.h"

namespace check {

void ProbeAnswers::Sent(Clock::time_point when) {
  if (!last_heard_) last_heard_ = when;
  ForgetLost(when);
  waiting_.push_back(when);
}

void ProbeAnswers::Arrived(Clock::time_point when, std::size_t count, RoundTrips& trips) {
  if (last_heard_ && when - *last_heard_ > kLongestRoundTrip && waiting_.size() > 1) {
    waiting_.erase(waiting_.begin(), waiting_.end() - 1);
  }
  last_heard_ = when;
  ForgetLost(when);
  for (; count > 0 && !waiting_.empty(); --count) {
    trips.Add(when - waiting_.front());
    waiting_.pop_front();
  }
}

void ProbeAnswers::ForgetLost(Clock::time_point now) {
  while (!waiting_.empty() && now - waiting_.front() > kLongestRoundTrip) waiting_.pop_front();
}

}  // namespace check
