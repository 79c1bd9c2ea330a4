// Room for a check's lines among the open files: the limits as a shell sets them, and the
// process's own limit raised for real.

#include "platform/dos/start/descriptor_room.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

rlimit Limit(rlim_t soft, rlim_t hard) { return {soft, hard}; }

TEST(LimitForLines, RaisesTheSoftLimitToTheHardOneOnlyWhereTheLinesDoNotFit) {
  const struct {
    const char* name;
    std::size_t lines;
    rlimit limit;
    rlim_t soft;  // as set for the check
  } cases[] = {
      {"fits", 100, Limit(1024, 1024), 1024},
      {"fits to the last one", 1024 - 10 - kSpareDescriptors, Limit(1024, 4096), 1024},
      {"one more needs the hard limit", 1024 - 10 - kSpareDescriptors + 1, Limit(1024, 4096), 4096},
      {"a shell's ulimit -n 64", 100, Limit(64, 524288), 524288},
      {"no limit", 100000, Limit(RLIM_INFINITY, RLIM_INFINITY), RLIM_INFINITY},
  };
  for (const auto& c : cases) {
    const auto limit = LimitForLines(c.lines, 10, c.limit);
    ASSERT_TRUE(limit) << c.name << ": " << limit.Why();
    EXPECT_EQ(limit.Value().rlim_cur, c.soft) << c.name;
    EXPECT_EQ(limit.Value().rlim_max, c.limit.rlim_max) << c.name;
  }
}

TEST(LimitForLines, WhereEvenTheHardLimitIsTooLittleSaysHowManyLinesItAllows) {
  const auto refused = LimitForLines(100, 7, Limit(64, 64));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Why(),
            "the limit of open files (ulimit -n, at most 64 here) allows 49 lines at once, not "
            "100; raise it to 115 or more (ulimit -Hn as root, nofile in "
            "/etc/security/limits.conf for a user) or check fewer lines at once.");
  EXPECT_NE(LimitForLines(100, 70, Limit(64, 64)).Why().find(" allows 0 lines at once"),
            std::string::npos);
}

// The process's own limit: lowered for the test, raised by the check's start, put back.
TEST(MakeRoomForLines, RaisesThisProcesssSoftLimit) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 256) GTEST_SKIP() << "hard limit low";
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto room = MakeRoomForLines(100);
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(room) << room.Why();
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
}

}  // namespace
}  // namespace dos
