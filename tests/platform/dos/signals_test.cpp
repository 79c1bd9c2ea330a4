// The signal pipe: refused with a sentence, not an exit, when the process cannot make it.

#include "platform/dos/signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace dos {
namespace {

TEST(SignalPipe, IsRefusedWithASentenceWhenNoDescriptorIsLeft) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const rlimit none{0, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const auto refused = SignalPipe::Install();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Why(), "cannot set up signal handling (Too many open files).");
  EXPECT_TRUE(SignalPipe::Install()) << "nothing was left half set up";
}

}  // namespace
}  // namespace dos
