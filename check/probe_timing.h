#pragma once
// The check's pace, the screen program's own: one probe every 10 ms, judged on what came back
// within the 10 ms after its write.

#include <chrono>
#include <cstdint>

namespace check {

inline constexpr std::chrono::milliseconds kPassPeriod{10};
inline constexpr std::chrono::milliseconds kProbeWait{10};
inline constexpr std::uint64_t kPassesPerSecond = std::chrono::seconds(1) / kPassPeriod;

}  // namespace check
