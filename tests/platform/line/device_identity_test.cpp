// Which names lead to one device, each name resolved once: ptys of the test's own reached by
// their nodes, by links and by paths spelled otherwise, and names that lead nowhere; and which
// names lead to the system console.

#include "platform/line/device_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using line::DeviceNames;

TEST(DeviceNames, EachNameIsToldTheEarlierNameOfItsDevice) {
  const testing_support::PtyPair pty;
  const testing_support::PtyPair other;
  const testing_support::TempDir dir;
  const std::string node = pty.SlavePath();
  const std::string link = dir.Link("ttyUSB0", node).string();
  const std::string respelled = "/dev//pts/" + node.substr(std::string("/dev/pts/").size());
  const std::string file = dir.WriteFile("notes", "").string();
  const std::string hard_link = (dir.Path() / "notes-again").string();
  std::filesystem::create_hard_link(file, hard_link);
  const struct {
    std::string name;
    std::optional<std::size_t> earlier;
  } names[] = {
      {node, std::nullopt},
      {other.SlavePath(), std::nullopt},
      {"/nonexistent/a", std::nullopt},
      {link, 0},
      {"/nonexistent/b", std::nullopt},
      {respelled, 0},
      {"/nonexistent/a", 2},  // leads nowhere, spelled the same
      {file, std::nullopt},
      {hard_link, 7},
      {other.SlavePath(), 1},
  };
  DeviceNames devices;
  for (const auto& name : names) {
    EXPECT_EQ(devices.Add(name.name), name.earlier) << name.name;
  }
  // The pairwise test agrees with the lookup.
  EXPECT_TRUE(line::NameSameDevice(node, link));
  EXPECT_TRUE(line::NameSameDevice(file, hard_link));
  EXPECT_FALSE(line::NameSameDevice(node, other.SlavePath()));
  EXPECT_FALSE(line::NameSameDevice("/nonexistent/a", "/nonexistent/b"));
  EXPECT_TRUE(line::NameSameDevice("/nonexistent/a", "/nonexistent/a"));
}

// Thousands of names, as a start may be given: every one distinct, and a repeat found at the
// end among them all.
TEST(DeviceNames, ThousandsOfNamesAreTakenOneLookupEach) {
  DeviceNames devices;
  for (int name = 0; name < 10000; ++name) {
    ASSERT_FALSE(devices.Add("/dev/prostokat-absent-" + std::to_string(name)));
  }
  EXPECT_EQ(devices.Add("/dev/prostokat-absent-4321"), 4321u);
}

struct ConsoleCase {
  std::string path;
  bool console;
};

class IsSystemConsoleOf : public ::testing::TestWithParam<ConsoleCase> {};

// Only names are resolved and stat()ed here, so the real console devices are safe to name.
TEST_P(IsSystemConsoleOf, FollowsNamesToTheDevice) {
  if (GetParam().console && GetParam().path.starts_with("/") &&
      access(GetParam().path.c_str(), F_OK) != 0) {
    GTEST_SKIP() << GetParam().path << " is not on this machine";
  }
  testing_support::TempDir dir;
  dir.Link("console-link", "/dev/console");
  dir.Link("null-link", "/dev/null");
  const std::string active = dir.WriteFile("active", "null\n").string();
  const std::string path =
      GetParam().path.starts_with("/") ? GetParam().path : (dir.Path() / GetParam().path).string();
  EXPECT_EQ(line::IsSystemConsole(path, active), GetParam().console);
}

INSTANTIATE_TEST_SUITE_P(Paths, IsSystemConsoleOf,
                         ::testing::Values(ConsoleCase{"/dev/console", true},
                                           ConsoleCase{"/dev/tty0", true},
                                           ConsoleCase{"console-link", true},
                                           ConsoleCase{"/dev/null", true},  // named in the list
                                           ConsoleCase{"null-link", true},
                                           ConsoleCase{"/dev/zero", false},
                                           ConsoleCase{"/dev/ttyUSB-none", false}));

TEST(IsSystemConsole, StillKnowsTheConsoleWithoutAList) {
  EXPECT_TRUE(line::IsSystemConsole("/dev/console", "/nonexistent/active"));
  EXPECT_FALSE(line::IsSystemConsole("/dev/null", "/nonexistent/active"));
}

}  // namespace
