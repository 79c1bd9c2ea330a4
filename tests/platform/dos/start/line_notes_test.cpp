// What a line found wrong, told at the end on standard error under the program's name.

#include "platform/dos/start/line_notes.h"

#include <gtest/gtest.h>

#include <vector>

namespace dos {
namespace {

TEST(LineFaultNotes, GiveEachFaultALineUnderTheProgramAndTheLinesName) {
  const std::vector<line::LineFault> faults = {
      {.kind = line::LineFault::Kind::kOtherSpeed, .asked_speed = 9600, .server_speed = 1200},
      {.kind = line::LineFault::Kind::kTakenByAnotherClient}};
  EXPECT_EQ(LineFaultNotes("prostokat", "rfc2217://lab:7704", faults),
            "prostokat: rfc2217://lab:7704: the server set 1200 bit/s where 9600 bit/s was asked; "
            "the line ran at the server's speed.\n"
            "prostokat: rfc2217://lab:7704: taken by another client of the server, which closed "
            "the connection again right after a reconnection; the line was left silent from then "
            "on.\n");
  EXPECT_EQ(LineFaultNotes("prostokat", "loopback", {}), "");
  const std::string hostile = LineFaultNotes("prostokat", "tcp://\x1b]0;x", {faults.data(), 1});
  EXPECT_TRUE(hostile.starts_with("prostokat: tcp://\\x1b]0;x: the server set")) << hostile;
}

}  // namespace
}  // namespace dos
