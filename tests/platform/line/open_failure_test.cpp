// The sentences a user reads when a device cannot be used, and the console test that runs
// before anything touches a device.

#include "platform/line/open_failure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/line/host_serial_line.h"
#include "tests/support/open_watch.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using line::HostSerialLine;
using line::OpenFault;

const std::string kProgram = "prostokat";

// A refusal as the user reads it, from the program of that name.
std::string Told(const platform::Refusal& refusal) { return platform::Sentence(refusal, kProgram); }

std::string OpenFailureSentence(const std::string& path, OpenFault fault, int os_error = 0) {
  return Told(line::OpenFailure(path, fault, os_error));
}
const std::string kDevice = "/dev/ttyUSB0";
const std::string kListHint = "run prostokat --list to see the serial devices of this machine.";

struct ErrorCase {
  int os_error;
  std::string sentence;
};

class OpenFailureSentenceOf : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OpenFailureSentenceOf, NamesTheDeviceTheReasonAndWhatToTry) {
  EXPECT_EQ(OpenFailureSentence(kDevice, OpenFault::kOsError, GetParam().os_error),
            GetParam().sentence);
}

const std::string kPermission =
    kDevice +
    ": permission denied; add yourself to the dialout group (sudo usermod -aG dialout $USER) and "
    "log in again.";
const std::string kInUse = kDevice + " is in use by another program; close it and try again.";

INSTANTIATE_TEST_SUITE_P(
    Errors, OpenFailureSentenceOf,
    ::testing::Values(
        ErrorCase{EACCES, kPermission}, ErrorCase{EPERM, kPermission}, ErrorCase{EBUSY, kInUse},
        ErrorCase{EWOULDBLOCK, kInUse},
        ErrorCase{ENOENT, kDevice + " does not exist; " + kListHint},
        ErrorCase{ENOTDIR, kDevice + " does not exist; " + kListHint},
        ErrorCase{ENOTTY, kDevice + " is not a serial device; " + kListHint},
        ErrorCase{EISDIR, kDevice + " is not a serial device; " + kListHint},
        ErrorCase{ENXIO,
                  kDevice + " has no device behind it (unplugged?); plug it in; " + kListHint},
        ErrorCase{EIO, kDevice + " does not answer (input/output error); check that the adapter "
                                 "is plugged in and try again."},
        ErrorCase{EROFS, kDevice + " cannot be opened (Read-only file system); check the device "
                                   "and try again."}));

TEST(OpenFailureSentence, RefusesTheConsole) {
  EXPECT_EQ(OpenFailureSentence("/dev/ttyAMA0", OpenFault::kSystemConsole),
            "/dev/ttyAMA0 is the system console; refusing to use it, because the machine's own "
            "messages and logins run on it; choose another device or loopback; " +
                kListHint);
  EXPECT_EQ(line::OpenFailure("/dev/ttyAMA0", OpenFault::kSystemConsole).hint,
            platform::Hint::kListDevices)
      << "the program's name is the top's to give";
}

std::string OpenFailureFor(const std::string& path, line::HostLineOptions options = {}) {
  const auto opened = HostSerialLine::Open(path, std::move(options));
  EXPECT_FALSE(opened);
  return opened ? "" : Told(opened.Refused());
}

TEST(HostSerialLineOpen, TellsOfAPathThatDoesNotExist) {
  testing_support::TempDir dir;
  const std::string path = (dir.Path() / "ttyUSB9").string();
  EXPECT_EQ(OpenFailureFor(path), path + " does not exist; " + kListHint);
}

TEST(HostSerialLineOpen, TellsOfAFileThatIsNoSerialDevice) {
  testing_support::TempDir dir;
  const std::string file = dir.WriteFile("notes.txt", "not a tty").string();
  EXPECT_EQ(OpenFailureFor(file), file + " is not a serial device; " + kListHint);
  EXPECT_EQ(OpenFailureFor(dir.Path().string()),
            dir.Path().string() + " is not a serial device; " + kListHint);
}

// Ttys that answer every tty call and are still no line: each open of the multiplexer makes a
// new pty, whose far end nobody holds.
TEST(HostSerialLineOpen, RefusesThePtyMultiplexerByAnyName) {
  testing_support::TempDir dir;
  const std::string link = dir.Link("com1", "/dev/ptmx").string();
  for (const std::string& path : {std::string("/dev/ptmx"), std::string("/dev/pts/ptmx"), link}) {
    EXPECT_EQ(OpenFailureFor(path),
              path +
                  " is the pty multiplexer, not a serial device: every open of it makes a new "
                  "pty; name the /dev/pts/N side of a pty instead; " +
                  kListHint);
  }
}

struct KindCase {
  unsigned device_major;
  unsigned device_minor;
  line::TtyKind kind;
};

// By number only: nothing here is opened, the console's own devices among them.
TEST(KindOfTty, TellsTheTtysThatAreNoSerialLine) {
  using line::TtyKind;
  const KindCase cases[] = {
      {5, 2, TtyKind::kPtyMultiplexer},  {2, 0, TtyKind::kPtyMaster},
      {2, 255, TtyKind::kPtyMaster},     {4, 1, TtyKind::kVirtualConsole},
      {4, 63, TtyKind::kVirtualConsole}, {4, 64, TtyKind::kSerialLine},    // ttyS0
      {188, 0, TtyKind::kSerialLine},    {166, 0, TtyKind::kSerialLine},   // ttyUSB0, ttyACM0
      {136, 3, TtyKind::kSerialLine},    {204, 64, TtyKind::kSerialLine},  // a pty, ttyAMA0
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(line::KindOfTty(makedev(c.device_major, c.device_minor)), c.kind)
        << c.device_major << ":" << c.device_minor;
  }
}

TEST(NotASerialLineSentence, SaysWhatTheTtyIsInstead) {
  EXPECT_EQ(Told(line::NotASerialLine("/dev/tty3", line::TtyKind::kVirtualConsole)),
            "/dev/tty3 is a virtual console, not a serial device; " + kListHint);
  EXPECT_EQ(Told(line::NotASerialLine("/dev/ptyp0", line::TtyKind::kPtyMaster)),
            "/dev/ptyp0 is the master side of a pty, not a serial device; " + kListHint);
}

struct KeptCase {
  line::Keeping keeping;
  line::DeviceHolders holders;
  bool pty;
  std::string sentence;
};

// Who has the device is named where /proc tells; an exclusive device nobody has open, with
// every process seen, was left so.
TEST(KeptDeviceSentence, NamesTheHoldersOrSaysThatTheDeviceWasLeftSo) {
  using line::Keeping;
  const std::vector<line::DeviceHolder> five = {
      {12, "a"}, {34, "b"}, {56, "c"}, {78, "d"}, {90, "e"}};
  const KeptCase cases[] = {
      {Keeping::kLock,
       {{{812, "minicom"}}},
       false,
       " is in use by another program, process 812 (minicom); close it and try again."},
      {Keeping::kExclusiveUse,
       {{{812, "minicom"}, {815, "sh"}}},
       false,
       " is in exclusive use by another program, processes 812 (minicom) and 815 (sh); close it "
       "and try again."},
      {Keeping::kExclusiveUse,
       {{five.begin(), five.begin() + 3}},
       false,
       " is in exclusive use by another program, processes 12 (a), 34 (b) and 56 (c); close it "
       "and try again."},
      {Keeping::kLock,
       {five},
       false,
       " is in use by another program, processes 12 (a), 34 (b), 56 (c) and 2 more; close it and "
       "try again."},
      {Keeping::kExclusiveUse,
       {{}, false},
       true,
       " is in exclusive use by another program; close it and try again."},
      {Keeping::kLock, {{}, true}, false, " is in use by another program; close it and try again."},
      {Keeping::kExclusiveUse,
       {{}, true},
       true,
       " was left in exclusive use by a program that has ended, and no process has it open; "
       "restart the program that made this pty, which makes it anew."},
      {Keeping::kExclusiveUse,
       {{}, true},
       false,
       " was left in exclusive use by a program that has ended, and no process has it open; "
       "unplug it and plug it in again."},
  };
  for (const KeptCase& c : cases) {
    EXPECT_EQ(line::KeptDeviceSentence(kDevice, c.keeping, c.holders, c.pty), kDevice + c.sentence);
  }
}

TEST(HostSerialLineOpen, TellsOfAFileItMayNotOpen) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens whatever it likes; the sentence is tested above";
  testing_support::TempDir dir;
  const std::string file = dir.WriteFile("locked", "").string();
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  EXPECT_NE(OpenFailureFor(file).find(": permission denied; add yourself to the dialout group"),
            std::string::npos);
}

TEST(HostSerialLineOpen, RefusesTheConsoleWithoutOpeningIt) {
  testing_support::PtyPair
      console;  // stands in for the console: named in a console list of our own
  testing_support::TempDir dir;
  const std::string active =
      dir.WriteFile("active", "tty0 " + console.SlavePath().substr(5) + "\n").string();
  const std::string link = dir.Link("com1", console.SlavePath()).string();
  testing_support::OpenWatch watch(console.SlavePath());
  ASSERT_TRUE(watch.Armed());

  EXPECT_EQ(OpenFailureFor(link, {.admission = {.console_active = active}}),
            OpenFailureSentence(link, OpenFault::kSystemConsole));
  EXPECT_FALSE(watch.SawOpen());
  termios settings{};
  ASSERT_EQ(tcgetattr(console.Slave(), &settings), 0);
  EXPECT_NE(settings.c_lflag & ICANON, 0u);  // never configured
}

}  // namespace
