// The signal pipe: refused with a sentence, not an exit, when the process cannot make it; and
// watched by a wait, every ending signal a request to end it and a resize or a continue none.

#include "platform/dos/start/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <vector>

#include "platform/wait/wait.h"

namespace dos {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using waiting::Wait;

constexpr auto kPatience = 5s;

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

struct EndCase {
  int signal_number;
  Wait::Woke woke;
  std::vector<int> asked;
  bool terminal_told;
};

class EndRequest : public testing::TestWithParam<EndCase> {};

// A program with a report to give takes the request itself; a resize, and the continue after a
// stop, are no requests to end: they go to the terminal.
TEST_P(EndRequest, EndsTheWaitItCameInWhenTheOwnerHandlesIt) {
  const auto signals = SignalPipe::Install().Value();
  Wait wait;
  std::vector<int> asked;
  wait.OnEndRequest([&asked](int signal_number) { asked.push_back(signal_number); });
  int terminal_told = 0;
  AnswerSignals(*signals, wait, {[&] { ++terminal_told; }, [&] { ++terminal_told; }});

  ASSERT_EQ(raise(GetParam().signal_number), 0);
  // A wait that missed the request would run to the deadline and say so.
  const auto patience = GetParam().woke == Wait::Woke::kEndAsked ? kPatience : 50ms;
  EXPECT_EQ(wait.WaitUntil(Clock::now() + patience), GetParam().woke);
  EXPECT_EQ(asked, GetParam().asked);
  EXPECT_EQ(terminal_told, GetParam().terminal_told ? 1 : 0);
  EXPECT_EQ(wait.WaitUntil(Clock::now() + 1ms), Wait::Woke::kDeadline) << "asked once";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndRequest,
    testing::Values(EndCase{SIGTERM, Wait::Woke::kEndAsked, {SIGTERM}, false},
                    EndCase{SIGHUP, Wait::Woke::kEndAsked, {SIGHUP}, false},
                    EndCase{SIGINT, Wait::Woke::kEndAsked, {SIGINT}, false},
                    EndCase{SIGQUIT, Wait::Woke::kEndAsked, {SIGQUIT}, false},
                    EndCase{SIGWINCH, Wait::Woke::kDeadline, {}, true},
                    EndCase{SIGCONT, Wait::Woke::kDeadline, {}, true}));

}  // namespace
}  // namespace dos
