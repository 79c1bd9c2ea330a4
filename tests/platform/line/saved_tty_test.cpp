// The saved settings of a tty, and the table a crash gives them back from: what is listed is
// restored, with its text written first; what has gone is left alone.

#include "platform/line/saved_tty.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty_pair.h"

namespace {

using line::SavedTty;
using testing_support::PtyPair;

// A pty whose settings the test saved and then changed, as a line or the view changes them.
struct ChangedPty {
  ChangedPty() {
    tcgetattr(pty.Slave(), &found);
    termios raw = found;
    cfmakeraw(&raw);
    cfsetspeed(&raw, B57600);
    tcsetattr(pty.Slave(), TCSANOW, &raw);
  }
  bool BackAsFound() const {
    termios now{};
    return tcgetattr(pty.Slave(), &now) == 0 && now.c_lflag == found.c_lflag &&
           cfgetospeed(&now) == cfgetospeed(&found);
  }

  PtyPair pty;
  termios found{};
};

TEST(SavedTty, ACrashRestoresEveryListedTtyAfterWritingItsText) {
  ChangedPty line;
  ChangedPty terminal;
  const SavedTty saved_line(line.pty.Slave(), line.found);
  const SavedTty saved_terminal(terminal.pty.Slave(), terminal.found, "\x1b[?1049l\x1b[?25h");

  line::RestoreSavedTtysAtCrash();
  EXPECT_TRUE(line.BackAsFound());
  EXPECT_TRUE(terminal.BackAsFound());
  const std::string undo = "\x1b[?1049l\x1b[?25h";
  const auto written = terminal.pty.ReadAtFarEnd(undo.size());
  EXPECT_EQ(std::string(written.begin(), written.end()), undo);
}

TEST(SavedTty, AnUnlistedTtyIsLeftAlone) {
  ChangedPty gone;
  ChangedPty unlisted;
  { const SavedTty saved(gone.pty.Slave(), gone.found); }
  SavedTty saved(unlisted.pty.Slave(), unlisted.found);
  saved.Unlist();
  line::RestoreSavedTtysAtCrash();
  EXPECT_FALSE(gone.BackAsFound()) << "restored after it went";
  EXPECT_FALSE(unlisted.BackAsFound()) << "restored once unlisted";
  saved.Restore();
  EXPECT_TRUE(unlisted.BackAsFound()) << "its owner still gives it back";
}

TEST(SavedTty, BeyondTheTableATtyIsStillGivenBackByItsOwner) {
  std::vector<std::unique_ptr<ChangedPty>> ptys;
  std::vector<std::unique_ptr<SavedTty>> saved;
  for (std::size_t i = 0; i <= SavedTty::kListed; ++i) {
    ptys.push_back(std::make_unique<ChangedPty>());
    saved.push_back(std::make_unique<SavedTty>(ptys.back()->pty.Slave(), ptys.back()->found));
  }
  line::RestoreSavedTtysAtCrash();
  for (std::size_t i = 0; i < SavedTty::kListed; ++i) EXPECT_TRUE(ptys[i]->BackAsFound()) << i;
  EXPECT_FALSE(ptys.back()->BackAsFound()) << "the table holds no more";
  saved.back()->Restore();
  EXPECT_TRUE(ptys.back()->BackAsFound());
}

}  // namespace
