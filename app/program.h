#pragma once
// The program's entry and the frame of its run: module start-up, the framework, the start-up
// screens, the main loop, and the end of the run.

#include <cstdint>

namespace app {

// The key most recently read by the main loop; the zero character until the first key.
extern std::uint8_t LastKey;

// One pass of the main loop; returns true when the loop ends after it.
bool RunPass();

// The whole run; ends the process with exit code 0 through the exit chain.
[[noreturn]] void ProgramMain();

}  // namespace app
