#pragma once
// The menu keys: "1" pauses the probing, "3", "4" and "5" open the selection panels, "6" the
// port preview. Every other key runs nothing; ending the run is the main loop's exit test.

#include <cstdint>

namespace app {

void RunKeyCommand(std::uint8_t key);

// Returns when a key is waiting (it stays waiting) or when more than `limit` steps of 1 ms have
// passed. The limit must stay below 32767, the range of the step counter.
void WaitKeyOrTimeout(std::int32_t limit);

inline constexpr std::int32_t PauseLimit = 30000;

}  // namespace app
