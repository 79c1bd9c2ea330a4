#pragma once
// Waiting for what only the new state shows, where nothing can be waited on but looking again:
// a process's state in /proc, a tmux pane, a cursor. Each look comes `step` after the last.

#include <chrono>
#include <functional>

namespace testing_support {

// True as soon as `holds()` does; false when it still does not after `timeout`.
bool PollUntil(const std::function<bool()>& holds, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(10));

}  // namespace testing_support
