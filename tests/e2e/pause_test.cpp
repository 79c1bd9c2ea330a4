// The pause of key "1" on a real terminal: it holds the pass, so no probe byte goes out and
// the window cleared when "1" was read stays blank, until a key is pressed; that key is not
// used up but read by the next pass, so an exit key ends the run two probe bytes later.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/program_under_test.h"
#include "tests/support/screen_text.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Blanks;
using testing_support::FarEnd;
using testing_support::ProgramUnderTest;
using testing_support::ScreenCapture;
using testing_support::TerminalColourOf;

const std::string kSending = testing_support::kSendingVerdict;

class MenuPause : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.WaitUntilProbing()) << program.terminal->Capture().Dump();
  }

  // Presses "1" and waits until the right status field, cleared when the key was read, is
  // blank: the pause has begun. Returns how many probe bytes the far end had taken by then.
  std::size_t Pause() {
    program.terminal->SendKeys({"1"});
    const auto paused = program.terminal->WaitFor(
        [](const ScreenCapture& s) {
          return s.Text(25, 40, 80) == Blanks(41) && s.At(60, 25).background == TerminalColourOf(4);
        },
        testing_support::kScreenTimeout);
    EXPECT_TRUE(paused) << program.terminal->Capture().Dump();
    // The last probe byte went out before the field was cleared; the far end takes it in.
    EXPECT_TRUE(program.far_end.WaitUntilAllReceived(testing_support::kScreenTimeout));
    return program.far_end.ReceivedCount();
  }

  ProgramUnderTest program{FarEnd::Mode::kEcho, ""};
};

TEST_F(MenuPause, HoldsTheProbeUntilAKeyWhichTheNextPassThenReads) {
  const std::size_t paused_at = Pause();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(program.far_end.ReceivedCount(), paused_at) << "no probe byte during the pause";
  const ScreenCapture held = program.terminal->Capture();
  EXPECT_EQ(held.Text(25, 40, 80), Blanks(41)) << "no verdict during the pause";
  EXPECT_FALSE(held.Contains("Podgląd portu hex"));

  program.terminal->SendKeys({"6"});
  EXPECT_TRUE(
      program.terminal->WaitForText("[ Podgląd portu hex ]", testing_support::kScreenTimeout))
      << "the key that ended the pause opens the preview: " << program.terminal->Capture().Dump();
  EXPECT_TRUE(program.far_end.WaitForReceived(paused_at + 5, testing_support::kScreenTimeout))
      << "the probing goes on";
  EXPECT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& s) { return s.Text(25, 40, 80).starts_with(kSending); },
      testing_support::kScreenTimeout));
}

TEST_F(MenuPause, OneDuringThePauseStartsANewPauseAfterOneProbe) {
  const std::size_t paused_at = Pause();
  program.terminal->SendKeys({"1"});
  ASSERT_TRUE(program.far_end.WaitForReceived(paused_at + 1, testing_support::kScreenTimeout));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(program.far_end.ReceivedCount(), paused_at + 1) << "the next pass paused again";
  EXPECT_EQ(program.terminal->Capture().Text(25, 40, 80), Blanks(41));
}

class MenuPauseExitKey : public MenuPause, public testing::WithParamInterface<std::string> {};

TEST_P(MenuPauseExitKey, EndsTheRunAfterExactlyTwoMoreProbeBytes) {
  const std::size_t paused_at = Pause();
  program.terminal->SendKeys({GetParam()});
  ASSERT_TRUE(program.terminal->WaitForExit(testing_support::kScreenTimeout));
  EXPECT_EQ(program.ExitStatus(), 0);
  // One probe in the pausing pass, one in the pass that reads the exit key.
  EXPECT_TRUE(program.far_end.WaitForReceived(paused_at + 2, testing_support::kScreenTimeout));
  EXPECT_TRUE(program.far_end.WaitUntilAllReceived(testing_support::kScreenTimeout));
  EXPECT_EQ(program.far_end.ReceivedCount(), paused_at + 2);
}

INSTANTIATE_TEST_SUITE_P(EscQAndShiftQ, MenuPauseExitKey, testing::Values("Escape", "q", "Q"));

TEST_F(MenuPause, WithThePreviewOnItBlanksThePreviewRowAndLeavesTheVerdict) {
  program.terminal->SendKeys({"6"});
  ASSERT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& s) { return s.Text(18, 4, 72) == " " + std::string(68, '0'); },
      testing_support::kScreenTimeout))
      << program.terminal->Capture().Dump();

  program.terminal->SendKeys({"1"});
  const auto paused = program.terminal->WaitFor(
      [](const ScreenCapture& s) { return s.Text(18, 4, 74) == Blanks(71); },
      testing_support::kScreenTimeout);
  ASSERT_TRUE(paused) << program.terminal->Capture().Dump();
  ASSERT_TRUE(program.far_end.WaitUntilAllReceived(testing_support::kScreenTimeout));
  const std::size_t paused_at = program.far_end.ReceivedCount();
  std::this_thread::sleep_for(1s);
  const ScreenCapture held = program.terminal->Capture();
  EXPECT_EQ(program.far_end.ReceivedCount(), paused_at);
  EXPECT_EQ(held.Text(18, 4, 74), Blanks(71)) << "the row stays blank for the whole pause";
  EXPECT_TRUE(held.Text(25, 40, 80).starts_with(kSending)) << "reading the key left the verdict";

  program.terminal->SendKeys({"x"});
  const auto rewritten = program.terminal->WaitFor(
      [](const ScreenCapture& s) { return s.Text(18, 4, 72) == " " + std::string(68, '0'); },
      testing_support::kScreenTimeout);
  ASSERT_TRUE(rewritten) << program.terminal->Capture().Dump();
  EXPECT_EQ(rewritten->Text(18, 73, 74), "  ");
}

}  // namespace
