#include "platform/line/line_start.h"

#include <algorithm>
#include <vector>

namespace line {

platform::Status FinishStarts(std::span<Line* const> lines, waiting::Wait& wait) {
  std::vector<Line*> starting;
  for (Line* line : lines) {
    if (!line->Starting()) continue;
    starting.push_back(line);
    wait.Watch(*line);
  }
  const auto any_done = [&starting] {
    return std::any_of(starting.begin(), starting.end(),
                       [](const Line* line) { return !line->Starting(); });
  };
  while (!starting.empty()) {
    wait.WaitFor(any_done);
    std::erase_if(starting, [&wait](Line* line) {
      if (line->Starting()) return false;
      wait.Unwatch(*line);
      return true;
    });
  }
  for (const Line* line : lines) {
    if (auto started = line->Started(); !started) return started.Refused();
  }
  return platform::Done{};
}

}  // namespace line
