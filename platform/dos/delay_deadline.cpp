#include "platform/dos/delay_deadline.h"

namespace dos {

namespace {

// How soon after the previous delay's end a new one counts as following it.
constexpr auto kBackToBack = std::chrono::milliseconds(2);

}  // namespace

std::chrono::steady_clock::time_point DelayDeadline(
    std::chrono::steady_clock::time_point now,
    std::optional<std::chrono::steady_clock::time_point> previous_deadline,
    std::uint16_t milliseconds) {
  const bool follows = previous_deadline && now - *previous_deadline < kBackToBack;
  return (follows ? *previous_deadline : now) + std::chrono::milliseconds(milliseconds);
}

}  // namespace dos
