// TerminalView in a real terminal: tmux runs terminal_view_probe in a detached 80x25 session on
// a private server, and the test reads the pane back with capture-pane.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kPatience{5000};  // bounds every wait of these tests

struct Result {
  int status = -1;
  std::string out;
};

// Runs a program with a time limit and returns what it printed; a program that overstays is
// killed.
Result RunProgram(const std::vector<std::string>& arguments) {
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  Result result;
  if (spawned != 0) {
    ::close(out_pipe[0]);
    return result;
  }
  // Read until the program ends: a tmux server it starts keeps the pipe open long after.
  const auto give_up = steady_clock::now() + kPatience;
  bool ended = false;
  bool end_of_output = false;
  while (!ended) {
    ended = ::waitpid(pid, &result.status, WNOHANG) == pid;
    if (!ended && steady_clock::now() >= give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &result.status, 0);
      ended = true;
    }
    if (end_of_output) {
      if (!ended) std::this_thread::sleep_for(milliseconds(10));
      continue;
    }
    pollfd poll_fd{out_pipe[0], POLLIN, 0};
    for (int ready = ::poll(&poll_fd, 1, ended ? 0 : 20); ready > 0;
         ready = ::poll(&poll_fd, 1, 0)) {
      char buffer[4096];
      const ssize_t count = ::read(out_pipe[0], buffer, sizeof buffer);
      if (count <= 0) {
        end_of_output = true;
        break;
      }
      result.out.append(buffer, static_cast<std::size_t>(count));
    }
  }
  ::close(out_pipe[0]);
  return result;
}

std::string ProbePath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "terminal_view_probe")
      .string();
}

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The escapes that select the look of `glyph` on the pane's row showing it.
std::string EscapesBefore(const std::string& capture, std::string_view glyph) {
  const std::size_t at = capture.find(glyph);
  if (at == std::string::npos) return "";
  const std::size_t line = capture.rfind('\n', at);
  return capture.substr(line == std::string::npos ? 0 : line + 1,
                        at - (line == std::string::npos ? 0 : line + 1));
}

class TerminalViewInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_ = "prostokat-terminal-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Kills the private server, and the probe with it, whatever the test's outcome.
  void TearDown() override { Tmux({"kill-server"}); }

  Result Tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return RunProgram(arguments);
  }

  void StartProbe(const std::string& term, const std::string& locale) {
    const std::string command = "env TERM=" + term + " LC_ALL=" + locale + " '" + ProbePath() + "'";
    // remain-on-exit keeps the pane, and what the probe left on it, after the probe ends.
    const Result started =
        Tmux({"start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";", "new-session",
              "-d", "-s", "probe", "-x", "80", "-y", "25", command});
    ASSERT_EQ(started.status, 0) << started.out;
  }

  std::string Capture(bool escapes = false) {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "probe"};
    if (escapes) arguments.push_back("-e");
    // With the scroll-back, so that rows scrolled off at the end are still seen.
    arguments.insert(arguments.end(), {"-S", "-"});
    return Tmux(arguments).out;
  }

  // Waits until the pane shows `text`; returns the last capture either way.
  std::string WaitFor(std::string_view text, bool escapes = false) {
    const auto give_up = steady_clock::now() + kPatience;
    std::string capture = Capture(escapes);
    while (!Has(capture, text) && steady_clock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(50));
      capture = Capture(escapes);
    }
    return capture;
  }

  std::string Display(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", "-t", "probe", format}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string socket_;
};

TEST_F(TerminalViewInTmux, ShowsTheGlyphsInTheirColours) {
  StartProbe("tmux-256color", "C.UTF-8");
  const std::string capture = WaitFor("keys:", true);
  ASSERT_TRUE(Has(capture, "╔═╗")) << capture;
  ASSERT_TRUE(Has(capture, "ą"));
  ASSERT_TRUE(Has(capture, "░"));
  const std::string frame = EscapesBefore(capture, "╔═╗");
  EXPECT_TRUE(Has(frame, "93") && Has(frame, "44")) << "bright yellow on blue: " << frame;
  const std::string letter = EscapesBefore(capture, "ą");
  EXPECT_TRUE(Has(letter, "97") && Has(letter, "41")) << "white on red: " << letter;
  const std::string shade = EscapesBefore(capture, "░");
  EXPECT_TRUE(Has(shade, "5") && Has(shade, "93")) << "blinking yellow: " << shade;
}

TEST_F(TerminalViewInTmux, TmuxKeysArriveAsDosKeys) {
  StartProbe("tmux-256color", "C.UTF-8");
  ASSERT_TRUE(Has(WaitFor("keys:"), "keys:"));
  Tmux({"send-keys", "-t", "probe", "F1", "M-x", "Up", "M-F10", "C-Left", "ś", "Escape"});
  Tmux({"send-keys", "-t", "probe", "C-c"});
  const std::string expected = "keys: 0 59 0 45 0 72 0 113 0 115 152 27 3";
  EXPECT_TRUE(Has(WaitFor(expected), expected)) << Capture();
}

TEST_F(TerminalViewInTmux, SmallWindowGetsTheNoticeAndTheScreenComesBack) {
  StartProbe("tmux-256color", "C.UTF-8");
  ASSERT_TRUE(Has(WaitFor("╔═╗"), "╔═╗"));
  Tmux({"resize-window", "-t", "probe", "-x", "40", "-y", "10"});
  const std::string notice = WaitFor("(teraz 40×10)");
  EXPECT_TRUE(Has(notice, "(teraz 40×10)")) << notice;
  EXPECT_TRUE(Has(notice, "prostokat potrzebuje terminala"));
  Tmux({"resize-window", "-t", "probe", "-x", "80", "-y", "25"});
  const std::string back = WaitFor("keys:");
  EXPECT_TRUE(Has(back, "╔═╗") && Has(back, "keys:")) << back;
}

TEST_F(TerminalViewInTmux, LastScreenStaysAfterTheProgram) {
  StartProbe("tmux-256color", "C.UTF-8");
  ASSERT_TRUE(Has(WaitFor("keys:"), "keys:"));
  Tmux({"send-keys", "-t", "probe", "x", "q"});
  const auto give_up = steady_clock::now() + kPatience;
  // Only pane_dead: tmux 3.3 does not always reap a pane's process (a plain sh too), so its
  // exit status may never show.
  while (Display("#{pane_dead}") != "1" && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_EQ(Display("#{pane_dead}"), "1") << "the probe ended on q";
  const std::string capture = Capture(true);
  EXPECT_TRUE(Has(capture, "╔═╗")) << capture;
  EXPECT_TRUE(Has(capture, "keys: 120"));
  EXPECT_TRUE(Has(EscapesBefore(capture, "╔═╗"), "44")) << "still on blue";
}

TEST_F(TerminalViewInTmux, NonUtf8LocaleShowsAsciiLookAlikes) {
  StartProbe("tmux-256color", "C");
  const std::string capture = WaitFor("keys:");
  EXPECT_TRUE(Has(capture, "+=+")) << capture;
  EXPECT_FALSE(Has(capture, "╔"));
}

TEST_F(TerminalViewInTmux, EightColourTerminalShowsBrightAsBold) {
  StartProbe("screen", "C.UTF-8");
  const std::string capture = WaitFor("keys:", true);
  const std::string frame = EscapesBefore(capture, "╔═╗");
  EXPECT_TRUE(Has(frame, "\x1b[1m") && Has(frame, "33") && Has(frame, "44")) << frame;
  EXPECT_FALSE(Has(frame, "93"));
}

}  // namespace
