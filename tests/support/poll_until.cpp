#include "tests/support/poll_until.h"

#include <thread>

namespace testing_support {

bool PollUntil(const std::function<bool()>& holds, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace testing_support
