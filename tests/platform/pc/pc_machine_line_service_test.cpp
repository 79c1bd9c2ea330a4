// The machine's side of the wait: what a COM port's line is watched for, and the one call that
// serves it when its descriptor shows an event.

#include <gtest/gtest.h>
#include <poll.h>

#include "tests/platform/pc/machine_fixture.h"

namespace pc::testing {
namespace {

// The line hears what the wait's poll saw, so it needs no poll of its own to tell a hang-up.
TEST_F(PcMachineTest, AServicedLineIsServedFirstAndThenTheUartTakesWhatItBrought) {
  OpenCom(1);
  lines[0]->on_service = [this] { lines[0]->Arrive({0x42}); };  // a device reopened, say
  machine.ServiceLine(1, POLLIN | POLLHUP);
  EXPECT_EQ(lines[0]->serviced_with, std::vector<short>{POLLIN | POLLHUP});
  ASSERT_NE(In(kBases[0] + kUartLsr) & kLsrDataReady, 0);
  EXPECT_EQ(In(kBases[0] + kUartData), 0x42);
  EXPECT_THROW(machine.ServiceLine(5, 0), std::out_of_range);
}

struct WatchCase {
  const char* name;
  int descriptor;
  short line_events;
  bool receiver_full;
  short watched;
};

class WatchedEventsTest : public PcMachineTest, public ::testing::WithParamInterface<WatchCase> {};

// A full receiver leaves the line's input where it is, so only its other events are watched.
TEST_P(WatchedEventsTest, AreTheLinesOwnLessInputWhileTheUartHasNoRoom) {
  OpenCom(2);
  lines[1]->descriptor = GetParam().descriptor;
  lines[1]->events = GetParam().line_events;
  if (GetParam().receiver_full) Arrive(2, 1, 0x30);  // FIFOs off: one byte fills it
  EXPECT_EQ(machine.WatchedEvents(2), GetParam().watched);
}

INSTANTIATE_TEST_SUITE_P(Lines, WatchedEventsTest,
                         ::testing::Values(WatchCase{"NoDescriptor", -1, POLLIN, false, 0},
                                           WatchCase{"Input", 7, POLLIN, false, POLLIN},
                                           WatchCase{"InputWithNoRoom", 7, POLLIN, true, 0},
                                           WatchCase{"Connecting", 7, POLLOUT, true, POLLOUT},
                                           WatchCase{"BothWithNoRoom", 7, POLLIN | POLLOUT, true,
                                                     POLLOUT}),
                         CaseName<WatchCase>);

}  // namespace
}  // namespace pc::testing
