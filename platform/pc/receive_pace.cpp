#include "platform/pc/receive_pace.h"

#include <algorithm>

namespace pc {

using Clock = ReceivePace::Clock;

ReceivePace::ReceivePace(Clock::duration character_time, std::size_t bank)
    : character_time_(character_time), bank_(bank) {}

Clock::time_point ReceivePace::BankStart(Clock::time_point now) const {
  const Clock::time_point earliest = now - static_cast<Clock::rep>(bank_) * character_time_;
  return carried_until_ ? std::max(*carried_until_, earliest) : earliest;
}

std::size_t ReceivePace::Allowed(Clock::time_point now) const {
  const Clock::time_point start = BankStart(now);
  if (now <= start) return 0;
  return std::min(bank_, static_cast<std::size_t>((now - start) / character_time_));
}

void ReceivePace::Take(std::size_t count, Clock::time_point now) {
  carried_until_ = BankStart(now) + static_cast<Clock::rep>(count) * character_time_;
}

std::optional<Clock::time_point> ReceivePace::TimeAllowing(std::size_t count,
                                                           Clock::time_point now) const {
  if (Allowed(now) >= count) return std::nullopt;
  // Fewer allowed than the bank holds means bytes were taken, up to carried_until_.
  return *carried_until_ + static_cast<Clock::rep>(count) * character_time_;
}

}  // namespace pc
