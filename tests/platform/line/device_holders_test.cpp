// Which processes have a device open: read from a process list of the test's own making, and
// from the real /proc for a pty that the test, a child of its own, or nobody holds.

#include "platform/line/device_holders.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_child.h"

namespace {

using line::DeviceHolder;
using line::ProcessesWithDeviceOpen;
using testing_support::PtyPair;
using testing_support::TempDir;

dev_t DeviceOf(int fd) {
  struct stat status {};
  EXPECT_EQ(fstat(fd, &status), 0);
  return status.st_rdev;
}

std::vector<int> Pids(const std::vector<DeviceHolder>& holders) {
  std::vector<int> pids;
  for (const DeviceHolder& holder : holders) pids.push_back(holder.pid);
  return pids;
}

// Links to real nodes, as /proc/PID/fd shows them: the scan follows them to what they open.
TEST(ProcessesWithDeviceOpen, NamesEveryProcessWithADescriptorOnTheDeviceOnce) {
  const PtyPair pty;
  const TempDir proc;
  proc.Link("300/fd/0", "/dev/null");
  proc.Link("300/fd/3", pty.SlavePath());
  proc.Link("300/fd/7", pty.SlavePath());  // two descriptors, one holder
  proc.WriteFile("300/comm", "minicom\n");
  proc.Link("20/fd/5", pty.SlavePath());
  proc.WriteFile("20/comm", "socat\n");
  proc.Link("41/fd/1", "socket:[4711]");  // names no path
  proc.Link("41/fd/2", "/dev/null");
  proc.WriteFile("41/comm", "sshd\n");
  proc.WriteFile("77/comm", "gone\n");      // ended while it was read: no fd folder any more
  proc.Link("self/fd/0", pty.SlavePath());  // not a process number
  proc.WriteFile("uptime", "1.0 2.0\n");

  const auto holders = ProcessesWithDeviceOpen(DeviceOf(pty.Slave()), proc.Path().string());
  ASSERT_EQ(Pids(holders.processes), (std::vector<int>{20, 300}));
  EXPECT_EQ(holders.processes[0].command, "socat");
  EXPECT_EQ(holders.processes[1].command, "minicom");
  EXPECT_TRUE(holders.all_seen);
}

// Many devices from one pass: each is told its own holders, a process with two of them is a
// holder of both, and a device nobody has open is told so.
TEST(ProcessesWithDevicesOpen, TellsEachDeviceItsOwnHolders) {
  const PtyPair first;
  const PtyPair second;
  const PtyPair unheld;
  const TempDir proc;
  proc.Link("300/fd/3", first.SlavePath());
  proc.Link("300/fd/4", second.SlavePath());
  proc.WriteFile("300/comm", "minicom\n");
  proc.Link("20/fd/5", second.SlavePath());
  proc.WriteFile("20/comm", "socat\n");
  const std::vector<dev_t> devices{DeviceOf(first.Slave()), DeviceOf(second.Slave()),
                                   DeviceOf(unheld.Slave())};

  const auto holders = line::ProcessesWithDevicesOpen(devices, proc.Path().string());
  ASSERT_EQ(holders.size(), 3u);
  EXPECT_EQ(Pids(holders.at(devices[0]).processes), (std::vector<int>{300}));
  EXPECT_EQ(Pids(holders.at(devices[1]).processes), (std::vector<int>{20, 300}));
  EXPECT_EQ(holders.at(devices[1]).processes[1].command, "minicom");
  EXPECT_TRUE(holders.at(devices[2]).processes.empty());
  EXPECT_TRUE(holders.at(devices[2]).all_seen);
}

TEST(ProcessesWithDeviceOpen, AProcessWhoseDescriptorsCannotBeReadIsNotSeen) {
  const PtyPair pty;
  const TempDir proc;
  proc.WriteFile("12/fd", "not a folder\n");
  proc.WriteFile("12/comm", "hidden\n");
  const auto holders = ProcessesWithDeviceOpen(DeviceOf(pty.Slave()), proc.Path().string());
  EXPECT_TRUE(holders.processes.empty());
  EXPECT_FALSE(holders.all_seen) << "nobody seen is not nobody there";
  EXPECT_FALSE(
      ProcessesWithDeviceOpen(DeviceOf(pty.Slave()), (proc.Path() / "nowhere").string()).all_seen);
}

TEST(ProcessesWithDeviceOpen, FindsThisProcessAndAChildOnARealPty) {
  const PtyPair pty;
  const dev_t device = DeviceOf(pty.Slave());
  const auto alone = ProcessesWithDeviceOpen(device);
  ASSERT_EQ(Pids(alone.processes), std::vector<int>{getpid()});
  EXPECT_EQ(alone.processes[0].command, testing_support::OwnCommand());

  const testing_support::TerminalChild child(pty.Slave());  // keeps the slave it inherited
  const auto both = ProcessesWithDeviceOpen(device);
  EXPECT_EQ(Pids(both.processes), (std::vector<int>{getpid(), child.Pid()}));
}

// The master's far end stays, so the device does too, with nobody on it.
TEST(ProcessesWithDeviceOpen, APtyWhoseSlaveIsClosedHasNoHolder) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const dev_t device = DeviceOf(slave);
  close(slave);
  const auto holders = ProcessesWithDeviceOpen(device);
  EXPECT_EQ(Pids(holders.processes), std::vector<int>{});
  if (geteuid() == 0) {
    EXPECT_TRUE(holders.all_seen);
  }
  close(master);
}

// An ordinary user cannot read the descriptors of root's processes, init's among them.
TEST(ProcessesWithDeviceOpen, AnOrdinaryUserDoesNotSeeEveryone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run a child as an ordinary user";
  const PtyPair pty;
  const dev_t device = DeviceOf(pty.Slave());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(ProcessesWithDeviceOpen(device).all_seen ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: all seen; 2: could not become nobody";
}

}  // namespace
