// The modem lines, the break and the error counts of a remote line, through RemoteLine itself
// against servers someone else wrote: pyserial's PortManager in front of its loop:// port, whose
// CTS follows RTS and DSR follows DTR with DCD always on, and which never tells its line state;
// and ser2net in front of a pty, which has neither modem lines nor a break to show.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/line/remote_line.h"
#include "tests/platform/line/line_poller.h"
#include "tests/support/com_port_server.h"
#include "tests/support/pty_pair.h"
#include "tests/support/pyserial_rfc2217_server.h"
#include "tests/support/remote_start.h"
#include "tests/support/ser2net_server.h"

namespace {

using line::ModemControl;
using line::ModemStatus;
using line::PortState;
using line::RemoteLine;
using line_test::LinePoller;

// Long, for a loaded machine: every wait ends as soon as what it waits for has come.
constexpr auto kPatience = std::chrono::seconds(20);

std::unique_ptr<RemoteLine> OpenLine(const std::string& name) {
  auto opened = testing_support::StartRemoteLine(name);
  if (!opened) ADD_FAILURE() << opened.Why();
  return opened ? std::move(opened).Value() : nullptr;
}

// The status once the far end has shown it after the last change; nullopt if it never does.
std::optional<ModemStatus> ShownStatus(RemoteLine& line) {
  LinePoller poller(line);
  poller.RunUntil([&] { return line.ReadModemStatus().has_value() || !line.ModemStatusOwed(); },
                  kPatience);
  return line.ReadModemStatus();
}

class PyserialLineTest : public testing::Test {
 protected:
  testing_support::PyserialRfc2217Server server_;
  std::unique_ptr<RemoteLine> line_ = OpenLine(server_.Name());
};

struct WiringStep {
  bool rts;
  bool dtr;
};

// Each output dropped and raised while the other is held, as the line check steps them.
TEST_F(PyserialLineTest, CtsFollowsRtsDsrFollowsDtrAndDcdStaysOn) {
  ASSERT_NE(line_, nullptr);
  PortState state;
  for (const WiringStep step :
       {WiringStep{true, true}, WiringStep{false, true}, WiringStep{true, true},
        WiringStep{true, false}, WiringStep{true, true}}) {
    state.modem_control = ModemControl{.dtr = step.dtr, .rts = step.rts};
    line_->Apply(state);
    // Whatever came before the change is no answer to it.
    EXPECT_EQ(line_->ReadModemStatus(), std::nullopt);
    EXPECT_TRUE(line_->ModemStatusOwed());
    EXPECT_EQ(ShownStatus(*line_),
              (ModemStatus{.cts = step.rts, .dsr = step.dtr, .ring = false, .carrier = true}))
        << "RTS " << step.rts << ", DTR " << step.dtr << "\n"
        << server_.Log();
  }
  EXPECT_NE(server_.Log().find("modem state mask: 0xff"), std::string::npos) << server_.Log();
}

TEST_F(PyserialLineTest, TheBreakReachesTheServerWhichTellsNothingOfItsLineState) {
  ASSERT_NE(line_, nullptr);
  LinePoller poller(*line_);
  line_->Apply({.break_on = true});
  EXPECT_TRUE(poller.RunUntil(
      [&] { return server_.Log().find("changed BREAK to active") != std::string::npos; },
      kPatience))
      << server_.Log();
  line_->Apply({.break_on = false});
  EXPECT_TRUE(poller.RunUntil(
      [&] { return server_.Log().find("changed BREAK to inactive") != std::string::npos; },
      kPatience))
      << server_.Log();
  EXPECT_NE(server_.Log().find("line state mask: 0x1e"), std::string::npos) << server_.Log();
  const line::LineErrorReading errors = line_->ReadLineErrors();
  EXPECT_EQ(errors.counts, std::nullopt);
  EXPECT_STREQ(errors.why, "the server has told nothing of its line's errors");
}

// A server that tells its line state, as a looped port whose receiver sees the break: the
// break goes out as SET-CONTROL and comes back as a count.
TEST(Rfc2217BreakTest, ABreakToldByTheServerIsCounted) {
  const testing_support::ComPortServer server(9600);
  auto line = OpenLine(server.Name());
  ASSERT_NE(line, nullptr);
  LinePoller poller(*line);
  // It confirms the line-state mask, so its silence means no errors.
  EXPECT_TRUE(
      poller.RunUntil([&] { return line->ReadLineErrors().counts.has_value(); }, kPatience));
  EXPECT_EQ(line->ReadLineErrors().counts, line::LineErrorCounts{});
  line->Apply({.break_on = true});
  EXPECT_TRUE(poller.RunUntil(
      [&] { return line->ReadLineErrors().counts == line::LineErrorCounts{.brk = 1}; }, kPatience));
  line->Apply({.break_on = false});
  line->Send(0x55);
  EXPECT_TRUE(poller.ReceiveAtLeast(1));
  EXPECT_EQ(line->ReadLineErrors().counts, line::LineErrorCounts{.brk = 1});
}

class Ser2netLineTest : public testing::Test {
 protected:
  testing_support::PtyPair pty_;
  testing_support::Ser2netServer server_{pty_.SlavePath()};
};

// ser2net answers the line-state mask with a notice of nothing wrong and tells nothing of its
// device's errors after, so it gives no counts; it tells a pty's modem lines as all low,
// whatever the outputs: the inputs never move, and stand once it has had its time to tell a
// change.
TEST_F(Ser2netLineTest, TellsNoCountsAndInputsThatStandStill) {
  auto line = OpenLine(server_.Rfc2217Name());
  ASSERT_NE(line, nullptr);
  line->Apply({.modem_control = ModemControl{.dtr = true, .rts = true}});
  EXPECT_TRUE(line->ModemStatusOwed());
  EXPECT_EQ(ShownStatus(*line), ModemStatus{});
  // By now the notice that answers the mask has come, long before the inputs stood.
  const line::LineErrorReading errors = line->ReadLineErrors();
  EXPECT_EQ(errors.counts, std::nullopt);
  EXPECT_STREQ(errors.why, "the server has told nothing of its line's errors");
}

TEST_F(Ser2netLineTest, ARawLineSaysWhyItHasNoModemLinesNorCounts) {
  auto line = OpenLine(server_.RawName());
  ASSERT_NE(line, nullptr);
  line->Apply({.modem_control = ModemControl{.dtr = true, .rts = true}});
  EXPECT_EQ(line->ReadModemStatus(), std::nullopt);
  EXPECT_FALSE(line->ModemStatusOwed());
  EXPECT_STREQ(line->NoModemStatusWhy(), "a tcp:// line carries no modem lines");
  const line::LineErrorReading errors = line->ReadLineErrors();
  EXPECT_EQ(errors.counts, std::nullopt);
  EXPECT_STREQ(errors.why, "a tcp:// line carries no counts");
}

}  // namespace
