#include "platform/dos/exit_chain.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

std::string calls;
ExitHandler saved_by_first = nullptr;
ExitHandler saved_by_second = nullptr;

void FirstHandler() {
  ExitChainHead() = saved_by_first;
  calls += "first ";
}

void SecondHandler() {
  ExitChainHead() = saved_by_second;
  calls += "second ";
}

void ForgetfulHandler() { calls += "forgetful "; }

TEST(ExitChain, HandlersRunLatestFirstAndEachPutsBackWhatItReplaced) {
  calls.clear();
  ExitChainHead() = nullptr;
  saved_by_first = ExitChainHead();
  ExitChainHead() = FirstHandler;
  saved_by_second = ExitChainHead();
  ExitChainHead() = SecondHandler;

  RunExitChain();

  EXPECT_EQ(calls, "second first ");
  EXPECT_EQ(ExitChainHead(), nullptr);
}

TEST(ExitChain, AHandlerThatPutsNothingBackEndsTheChain) {
  calls.clear();
  saved_by_first = nullptr;
  ExitChainHead() = FirstHandler;
  saved_by_second = ExitChainHead();
  ExitChainHead() = ForgetfulHandler;

  RunExitChain();

  EXPECT_EQ(calls, "forgetful ");
}

TEST(ExitChain, HaltRunsTheChainAndEndsWithItsCode) {
  EXPECT_EXIT(
      {
        calls.clear();
        saved_by_first = nullptr;
        ExitChainHead() = FirstHandler;
        Halt(7);
      },
      testing::ExitedWithCode(7), "");
}

void ReportingHandler() {
  ExitChainHead() = nullptr;
  std::fputs("handler ran\n", stderr);
}

TEST(ExitChain, RunErrorStillRunsTheChainThenReportsTheError) {
  EXPECT_EXIT(
      {
        ExitChainHead() = ReportingHandler;
        RunError(106);
      },
      testing::ExitedWithCode(106), "handler ran\nRuntime error 106");
}

}  // namespace
}  // namespace dos
