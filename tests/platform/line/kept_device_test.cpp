// A device that another program keeps, by its lock, by exclusive use (TIOCEXCL, which root's
// opens pass) or both, or that a program ended without giving back: it is refused, the
// refusal names the program where /proc tells, and the device stays as its keeper has it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/line/host_serial_line.h"
#include "tests/support/device_keeper.h"
#include "tests/support/pty_pair.h"
#include "tests/support/terminal_child.h"

namespace {

using line::HostSerialLine;
using testing_support::DeviceKeeper;
using testing_support::PtyPair;
using Hold = DeviceKeeper::Hold;

struct KeptCase {
  const char* name;
  Hold hold;
  const char* held;  // how the sentence says it is held
};

void PrintTo(const KeptCase& kept, std::ostream* out) { *out << kept.name; }

class KeptDevice : public testing::TestWithParam<KeptCase> {};

// Only the keeper has the device open: the test lets go of its own side.
TEST_P(KeptDevice, IsRefusedNamingItsKeeperAndLeftAsTheKeeperHasIt) {
  PtyPair pty(PtyPair::Kind::kRaw);
  const DeviceKeeper keeper(pty.SlavePath(), GetParam().hold);
  pty.LetGo();
  const auto opened = HostSerialLine::Open(pty.SlavePath());
  ASSERT_FALSE(opened) << "taken from under its keeper";
  EXPECT_EQ(opened.Why(), pty.SlavePath() + " is in " + GetParam().held +
                              " by another program, process " + std::to_string(keeper.Pid()) +
                              " (" + testing_support::OwnCommand() + "); close it and try again.");
  const DeviceKeeper::View view = keeper.Look();
  EXPECT_EQ(view.exclusive, GetParam().hold != Hold::kLock) << "the keeper's exclusive use";
  EXPECT_EQ(view.speed, static_cast<speed_t>(B1200)) << "the keeper's speed";
}

INSTANTIATE_TEST_SUITE_P(Keepers, KeptDevice,
                         testing::Values(KeptCase{"Locked", Hold::kLock, "use"},
                                         KeptCase{"InExclusiveUse", Hold::kExclusiveUse,
                                                  "exclusive use"},
                                         KeptCase{"LockedAndInExclusiveUse",
                                                  Hold::kLockAndExclusiveUse, "exclusive use"}),
                         [](const auto& test) { return std::string(test.param.name); });

// A pty's exclusive use stays with it while its master lives, whoever set it and is gone.
TEST(KeptDevice, LeftInExclusiveUseByAProgramThatEndedIsRefusedSayingSo) {
  PtyPair pty(PtyPair::Kind::kRaw);
  { const DeviceKeeper ended(pty.SlavePath(), Hold::kExclusiveUseThenEnd); }
  pty.LetGo();
  const auto opened = HostSerialLine::Open(pty.SlavePath());
  ASSERT_FALSE(opened) << "taken";
  if (geteuid() != 0) {
    // Other users' processes cannot be looked into, so one of them may still have it.
    EXPECT_EQ(opened.Why(),
              pty.SlavePath() + " is in exclusive use by another program; close it and try again.");
    return;
  }
  EXPECT_EQ(opened.Why(),
            pty.SlavePath() +
                " was left in exclusive use by a program that has ended, and no process has it "
                "open; restart the program that made this pty, which makes it anew.");
  const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int exclusive = 0;
  EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1) << "the refusal cleared the flag it had not set";
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B1200));
  close(fd);
}

// What the line takes it gives back, and nothing more: a second take after it finds the device
// free.
TEST(KeptDevice, ALineGivesUpTheExclusiveUseItTook) {
  PtyPair pty(PtyPair::Kind::kRaw);
  int exclusive = 1;
  {
    auto line = HostSerialLine::Open(pty.SlavePath());
    ASSERT_TRUE(line) << line.Why();
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
  }
  ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

}  // namespace
