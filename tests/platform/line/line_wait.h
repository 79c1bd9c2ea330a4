#pragma once
// Waiting on a line the way the machine's wait does, for line tests whose far end is a pty the
// test holds (testing_support::PtyPair).

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/line/line.h"

namespace line_test {

inline constexpr std::chrono::milliseconds kPatience{2000};  // upper bound of every wait

// What the line delivers within kPatience, waiting the way the machine's wait does: on the
// line's descriptor, then Service() with what the poll saw, then Receive().
std::vector<std::uint8_t> ReceiveFromLine(line::Line& line, std::size_t count);

// Waits until the line's descriptor shows an event (a hang-up shows as one), within kPatience;
// the poll's revents, 0 when none came.
short WaitForEvent(const line::Line& line);

}  // namespace line_test
