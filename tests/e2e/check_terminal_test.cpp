// The line check with its standard error on a real terminal (tmux) and its report redirected to
// a file: the status line kept up to date there, Ctrl-C ending the run with the report printed,
// and the status line gone before the shell gets its terminal back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/far_end.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ScreenCapture;
using testing_support::ShellQuote;
using testing_support::TmuxSession;

// The pass count of the status line on `screen`, nullopt when none shows.
std::optional<int> StatusPass(const ScreenCapture& screen) {
  const int row = screen.FindRow("pass ");
  if (row == 0) return std::nullopt;
  const std::string text = screen.Text(row);
  if (text.find(": 1 Sending, 1 Short;  none Short  loopback Sending") == std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text.substr(text.find("pass ") + 5));
}

// The two lines on the calling thread, and each on a thread of its own: the status line comes
// from the snapshot of both at one pass either way.
class CheckOnATerminalThreads : public testing::TestWithParam<const char*> {};

TEST_P(CheckOnATerminalThreads, TheStatusLineIsKeptUpToDateAndCtrlCEndsWithTheReport) {
  const testing_support::TempDir directory;
  const std::filesystem::path report = directory.Path() / "report";
  const std::filesystem::path done = directory.Path() / "done";
  // The shell outlives the Ctrl-C that goes to the whole foreground group, to record the end.
  TmuxSession terminal("trap : INT; " + ShellQuote(testing_support::ProstokatBinary()) +
                       " --check --passes=0 " + GetParam() + " loopback none > " +
                       report.string() +
                       "; echo status=$? > " + done.string() + "; sleep 30");

  std::optional<int> first_pass;
  ASSERT_TRUE(terminal.WaitFor(
      [&](const ScreenCapture& screen) { return (first_pass = StatusPass(screen)).has_value(); },
      10s))
      << terminal.Capture().Dump();
  const auto later = terminal.WaitFor(
      [&](const ScreenCapture& screen) {
        const auto pass = StatusPass(screen);
        return pass && *pass > *first_pass;
      },
      10s);
  ASSERT_TRUE(later) << "the status line stood still at pass " << *first_pass;
  EXPECT_EQ(testing_support::ReadWholeFile(report), "")
      << "nothing on standard output until the report";

  terminal.SendKeys({"C-c"});
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (testing_support::ReadWholeFile(done).empty() &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(testing_support::ReadWholeFile(done), "status=1\n")
      << "no line may be Short for exit code 0";
  const std::string text = testing_support::ReadWholeFile(report);
  EXPECT_TRUE(text.starts_with("loopback\n  passes      ")) << text;
  EXPECT_NE(text.find(" (interrupted): Sending "), std::string::npos) << text;
  EXPECT_NE(text.find("\nnone\n"), std::string::npos) << text;
  // tmux reads the pane in its own time: the line's erasure may still be on its way.
  EXPECT_TRUE(
      terminal.WaitFor([](const ScreenCapture& screen) { return !screen.Contains("pass "); }, 10s))
      << "the status line stays: " << terminal.Capture().Dump();
}

INSTANTIATE_TEST_SUITE_P(CheckOnATerminal, CheckOnATerminalThreads,
                         testing::Values("--threads=1", "--threads=2"),
                         [](const auto& test) {
                           return std::string(test.param) == "--threads=1" ? "OneThread"
                                                                            : "TwoThreads";
                         });

// Twenty-five lines at 80 columns, the two Short ones named last: they show all the same.
TEST(CheckOnATerminal, TheFailingLinesShowFirstWhereNotAllLinesFit) {
  std::vector<std::unique_ptr<testing_support::FarEnd>> far_ends;
  std::string lines;
  for (int i = 0; i < 25; ++i) {
    const bool answers = i < 23;
    far_ends.push_back(std::make_unique<testing_support::FarEnd>(
        answers ? testing_support::FarEnd::Mode::kEcho : testing_support::FarEnd::Mode::kSilent));
    lines += " " + far_ends.back()->DevicePath();
  }
  const std::string silent_first = far_ends[23]->DevicePath() + " Short  " +
                                   far_ends[24]->DevicePath() + " Short";
  TmuxSession terminal(ShellQuote(testing_support::ProstokatBinary()) + " --check --passes=0" +
                           lines + " > /dev/null; sleep 30",
                       80, 25);
  const auto shown = terminal.WaitFor(
      [&](const ScreenCapture& screen) {
        const int row = screen.FindRow("pass ");
        if (row == 0) return false;
        // On a loaded machine an echo may miss its pass now and then, and show as Short.
        const std::string text = screen.Text(row);
        return text.find(" 23 Sending, 2 Short;  " + silent_first + "  +23") != std::string::npos;
      },
      20s);
  EXPECT_TRUE(shown) << terminal.Capture().Dump();
  terminal.SendKeys({"C-c"});
}

}  // namespace
