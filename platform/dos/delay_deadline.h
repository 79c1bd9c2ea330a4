#pragma once
// How the machine's clock chains the program's delays.

#include <chrono>
#include <cstdint>
#include <optional>

namespace dos {

// When a delay of `milliseconds` asked for at `now` ends. DOS programs time with back-to-back
// delays and assume their own statements cost nothing, while a wake-up from the OS always comes
// a little late: 30000 waits of 1 ms would each add that lateness. So a delay that follows the
// previous one (due at `previous_deadline`) within 2 ms is measured from where that one was due
// to end, not from when the process woke, and the delays add up to what the program asked.
std::chrono::steady_clock::time_point DelayDeadline(
    std::chrono::steady_clock::time_point now,
    std::optional<std::chrono::steady_clock::time_point> previous_deadline,
    std::uint16_t milliseconds);

}  // namespace dos
