// The console over the machine's wait, on a real terminal (a pty whose far end the test holds):
// keys typed there come out of ReadKey, a half-received key completes by itself, the screen is
// shown before the process sleeps, a resize or a continue answered as the machine answers them
// reaches the terminal, and a terminal that goes away is a request to end.

#include "platform/dos/console_host.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/start/signals.h"
#include "platform/terminal/terminal_view.h"
#include "platform/wait/wait.h"
#include "tests/support/pty_pair.h"

namespace dos {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using waiting::Wait;
using Keys = std::vector<std::uint8_t>;

constexpr auto kPatience = 3s;  // bounds every wait of these tests

class ConsoleOnATerminal : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    auto started = terminal::TerminalView::Start(pty_.Slave(), pty_.Slave(), "prostokat", wait_);
    ASSERT_TRUE(started) << started.Why();
    view_ = std::move(started).Value();
    console_ = std::make_unique<ConsoleHost>(wait_, *view_);
    AnswerSignals(*signals_, wait_, {[this] { view_->Resize(); }, [this] { view_->TakeBack(); }});
    Drain();
  }

  void TearDown() override {
    console_.reset();
    view_.reset();
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(pty_.Master(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // What the terminal has been sent so far.
  std::string Drain() {
    std::string text;
    pollfd readable{pty_.Master(), POLLIN, 0};
    while (::poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t count = ::read(pty_.Master(), buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }

  // The keys that come within the patience, up to `count` of them.
  Keys ReadKeys(std::size_t count) {
    Keys keys;
    const Clock::time_point give_up = Clock::now() + kPatience;
    while (keys.size() < count &&
           wait_.WaitUntil(give_up, Wait::Until::kKeyOrDeadline) == Wait::Woke::kKey) {
      keys.push_back(console_->ReadKey());
    }
    return keys;
  }

  // Waits in short delays until the terminal has been sent `part`.
  bool TerminalShows(std::string_view part) {
    std::string shown;
    const Clock::time_point give_up = Clock::now() + kPatience;
    while (shown.find(part) == std::string::npos && Clock::now() < give_up) {
      console_->DelayMs(10);
      shown += Drain();
    }
    return shown.find(part) != std::string::npos;
  }

  testing_support::PtyPair pty_{testing_support::PtyPair::Kind::kFresh};  // 80x25
  std::unique_ptr<SignalPipe> signals_ = SignalPipe::Install().Value();
  Wait wait_;
  std::unique_ptr<terminal::TerminalView> view_;
  std::unique_ptr<ConsoleHost> console_;
};

TEST_F(ConsoleOnATerminal, KeysTypedOnTheTerminalComeOutOfReadKeyInOrder) {
  Type("q\x1b[21;3~5");
  EXPECT_EQ(ReadKeys(4), (Keys{'q', 0, 113, '5'}));  // Alt-F10 is 0 and its scan code
}

TEST_F(ConsoleOnATerminal, ALoneEscIsTheEscKeyOnceTheRestOfASequenceCannotCome) {
  Type("\x1b");
  EXPECT_EQ(ReadKeys(1), (Keys{27}));
}

TEST_F(ConsoleOnATerminal, KeyWaitingTakesNothing) {
  EXPECT_FALSE(console_->KeyWaiting());
  Type("x");
  ASSERT_EQ(wait_.WaitUntil(Clock::now() + kPatience, Wait::Until::kKeyOrDeadline),
            Wait::Woke::kKey);
  EXPECT_TRUE(console_->KeyWaiting());
  EXPECT_TRUE(console_->KeyWaiting());
  EXPECT_EQ(console_->ReadKey(), 'x');
  EXPECT_FALSE(console_->KeyWaiting());
}

TEST_F(ConsoleOnATerminal, WhatTheProgramWroteIsShownBeforeTheProcessSleeps) {
  console_->Screen().At(1, 1) = {0xA5, 0x1E};  // "ą" in code page 852
  EXPECT_EQ(Drain().find("ą"), std::string::npos);
  console_->DelayMs(1);
  EXPECT_NE(Drain().find("ą"), std::string::npos);
}

TEST_F(ConsoleOnATerminal, AResizeReachesTheTerminal) {
  winsize size{20, 60, 0, 0};
  ASSERT_EQ(::ioctl(pty_.Master(), TIOCSWINSZ, &size), 0);
  ASSERT_EQ(raise(SIGWINCH), 0);
  EXPECT_TRUE(TerminalShows("60×20"));
}

// As a shell leaves the terminal while the program is stopped: cooked, and its normal screen.
TEST_F(ConsoleOnATerminal, AContinueTakesTheTerminalBackAndDrawsTheScreenWhole) {
  console_->Screen().At(1, 1) = {0xA5, 0x1E};  // "ą" in code page 852
  console_->DelayMs(1);
  ASSERT_NE(Drain().find("ą"), std::string::npos);
  termios cooked{};
  ASSERT_EQ(::tcgetattr(pty_.Slave(), &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  ASSERT_EQ(::tcsetattr(pty_.Slave(), TCSANOW, &cooked), 0);

  ASSERT_EQ(raise(SIGCONT), 0);
  std::string shown;
  const Clock::time_point give_up = Clock::now() + kPatience;
  while (shown.find("ą") == std::string::npos && Clock::now() < give_up) {
    console_->DelayMs(10);
    shown += Drain();
  }
  EXPECT_TRUE(shown.starts_with("\x1b[?1049h")) << "the full-screen mode first: " << shown;
  EXPECT_LT(shown.find("\x1b[?25l"), shown.find("ą")) << "the cursor hidden before the screen";
  EXPECT_NE(shown.find("ą"), std::string::npos) << "the unchanged screen drawn again";
  termios taken{};
  ASSERT_EQ(::tcgetattr(pty_.Slave(), &taken), 0);
  EXPECT_EQ(taken.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again";
}

TEST_F(ConsoleOnATerminal, ATerminalThatGoesAwayIsARequestToEndAsAHangUp) {
  std::vector<int> asked;
  wait_.OnEndRequest([&asked](int signal_number) { asked.push_back(signal_number); });
  console_->DelayMs(1);  // the screen shown, as it is long before anyone closes the window
  pty_.HangUp();
  EXPECT_EQ(wait_.WaitUntil(Clock::now() + kPatience), Wait::Woke::kEndAsked);
  EXPECT_EQ(asked, std::vector<int>{SIGHUP});
}

}  // namespace
}  // namespace dos
