// TerminalView in a real terminal: tmux runs terminal_view_probe in a detached 80x25 session on
// a private server, and the test reads the pane back with capture-pane.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/screen_capture.h"
#include "tests/support/tmux_session.h"

namespace {

using testing_support::ScreenCapture;
using testing_support::ShellQuote;
using testing_support::TerminalColourOf;
using testing_support::TmuxSession;

constexpr std::chrono::milliseconds kPatience{5000};  // bounds every wait of these tests

// The probe under the terminal type and locale given, beside this test's own binary.
std::string ProbeCommand(const std::string& term, const std::string& locale) {
  const auto probe =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "terminal_view_probe";
  return "env TERM=" + term + " LC_ALL=" + locale + " " + ShellQuote(probe.string());
}

// Waits for the probe's first screen; the session's server goes with the session.
ScreenCapture FirstScreen(const TmuxSession& tmux) {
  const auto capture =
      tmux.WaitFor([](const ScreenCapture& screen) { return screen.Contains("keys:"); }, kPatience);
  EXPECT_TRUE(capture.has_value()) << tmux.Capture().Dump();
  return capture.value_or(tmux.Capture());
}

TEST(TerminalViewInTmux, ShowsTheGlyphsInTheirColours) {
  TmuxSession tmux(ProbeCommand("tmux-256color", "C.UTF-8"));
  const ScreenCapture screen = FirstScreen(tmux);
  EXPECT_EQ(screen.Text(1, 1, 3), "╔═╗") << screen.Dump();
  EXPECT_EQ(screen.At(1, 2).glyph, "ą");
  EXPECT_EQ(screen.At(1, 3).glyph, "░");
  for (int column = 1; column <= 3; ++column) {
    EXPECT_EQ(screen.At(column, 1).foreground, TerminalColourOf(14)) << "bright yellow";
    EXPECT_EQ(screen.At(column, 1).background, TerminalColourOf(1)) << "on blue";
    EXPECT_FALSE(screen.At(column, 1).bold);
  }
  EXPECT_EQ(screen.At(1, 2).foreground, TerminalColourOf(15)) << "white";
  EXPECT_EQ(screen.At(1, 2).background, TerminalColourOf(4)) << "on red";
  EXPECT_TRUE(screen.At(1, 3).blink);
  EXPECT_EQ(screen.At(1, 3).foreground, TerminalColourOf(14));
  EXPECT_FALSE(screen.At(1, 4).blink);
}

TEST(TerminalViewInTmux, TmuxKeysArriveAsDosKeys) {
  TmuxSession tmux(ProbeCommand("tmux-256color", "C.UTF-8"));
  FirstScreen(tmux);
  tmux.SendKeys({"F1", "M-x", "Up", "M-F10", "C-Left", "ś", "Escape"});
  tmux.SendKeys({"C-c"});
  const std::string expected = "keys: 0 59 0 45 0 72 0 113 0 115 152 27 3";
  EXPECT_TRUE(tmux.WaitForText(expected, kPatience)) << tmux.Capture().Dump();
}

TEST(TerminalViewInTmux, SmallWindowGetsTheNoticeAndTheScreenComesBack) {
  TmuxSession tmux(ProbeCommand("tmux-256color", "C.UTF-8"));
  FirstScreen(tmux);
  tmux.Resize(40, 10);
  EXPECT_TRUE(tmux.WaitForText("(teraz 40×10)", kPatience)) << tmux.Capture().Dump();
  EXPECT_TRUE(tmux.Capture().Contains("prostokat potrzebuje terminala"));
  tmux.Resize(80, 25);
  // tmux keeps what the pane showed through a resize: the screen is drawn again once the
  // notice is gone and the frame is back in its place.
  const auto back = tmux.WaitFor(
      [](const ScreenCapture& screen) {
        return !screen.Contains("prostokat potrzebuje terminala") && screen.Text(1, 1, 3) == "╔═╗";
      },
      kPatience);
  ASSERT_TRUE(back) << tmux.Capture().Dump();
  EXPECT_TRUE(back->Contains("keys:"));
}

TEST(TerminalViewInTmux, LastScreenStaysAfterTheProgram) {
  TmuxSession tmux(ProbeCommand("tmux-256color", "C.UTF-8"));
  FirstScreen(tmux);
  tmux.SendKeys({"x", "q"});
  ASSERT_TRUE(tmux.WaitForExit(kPatience)) << "the probe ends on q";
  // The rows are printed on the normal screen; on a 25-row pane the top ones scroll into the
  // history.
  const ScreenCapture screen = tmux.CaptureWithHistory();
  const int frame_row = screen.FindRow("╔═╗");
  ASSERT_NE(frame_row, 0) << screen.Dump();
  EXPECT_EQ(screen.At(1, frame_row).background, TerminalColourOf(1)) << "still on blue";
  EXPECT_TRUE(screen.Contains("keys: 120"));
}

TEST(TerminalViewInTmux, NonUtf8LocaleShowsAsciiLookAlikes) {
  TmuxSession tmux(ProbeCommand("tmux-256color", "C"));
  const ScreenCapture screen = FirstScreen(tmux);
  EXPECT_EQ(screen.Text(1, 1, 3), "+=+") << screen.Dump();
  EXPECT_EQ(screen.At(1, 2).glyph, "a") << "ą as its plain letter";
  EXPECT_EQ(screen.At(1, 3).glyph, ".");
}

TEST(TerminalViewInTmux, EightColourTerminalShowsBrightAsBold) {
  TmuxSession tmux(ProbeCommand("screen", "C.UTF-8"));
  const ScreenCapture screen = FirstScreen(tmux);
  EXPECT_TRUE(screen.At(1, 1).bold);
  EXPECT_EQ(screen.At(1, 1).foreground, TerminalColourOf(6)) << "yellow without its bright bit";
  EXPECT_EQ(screen.At(1, 1).background, TerminalColourOf(1));
}

}  // namespace
