// The one way the tests and the benchmark start a program: what the child is handed (its
// descriptors, the starter's other descriptors or not, its standard output closed), the program
// found on PATH, and a start that cannot exec told as a failure, not as a child that ran.

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

int ExitCode(ChildProcess& child) {
  const int status = child.WaitOrKill(30s);
  EXPECT_TRUE(WIFEXITED(status)) << DescribeWaitStatus(status);
  return WEXITSTATUS(status);
}

// The shell's `test -e /proc/self/fd/N`: 0 when the child has descriptor N open.
Launch Probe(int descriptor) {
  return {.argv = {"sh", "-c", "test -e /proc/self/fd/" + std::to_string(descriptor)},
          .environment = {"PATH=/usr/bin:/bin"},
          .input_path = "/dev/null"};
}

TEST(ChildProcess, KeepsTheStartersOtherDescriptorsOnlyWhenAsked) {
  const int inherited = open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(inherited, 3);
  ChildProcess keeps(Probe(inherited));
  EXPECT_EQ(ExitCode(keeps), 0);
  Launch only_standard = Probe(inherited);
  only_standard.only_standard_descriptors = true;
  ChildProcess closes(only_standard);
  EXPECT_EQ(ExitCode(closes), 1);
  close(inherited);
}

TEST(ChildProcess, ClosesStandardOutputWhenAsked) {
  Launch open_output = Probe(1);
  ChildProcess with_output(open_output);
  EXPECT_EQ(ExitCode(with_output), 0);
  Launch closed_output = Probe(1);
  closed_output.output_closed = true;
  ChildProcess without_output(closed_output);
  EXPECT_EQ(ExitCode(without_output), 1);
}

TEST(ChildProcess, WritesEachStreamWhereItIsSent) {
  const TempDir directory;
  const std::string output = (directory.Path() / "output").string();
  const std::string errors = (directory.Path() / "errors").string();
  ChildProcess child({.argv = {"/bin/sh", "-c", "echo out; echo err >&2"},
                      .environment = {"PATH=/usr/bin:/bin"},
                      .input_path = "/dev/null",
                      .output_path = output,
                      .error_path = errors});
  EXPECT_EQ(ExitCode(child), 0);
  EXPECT_EQ(ReadWholeFile(output), "out\n");
  EXPECT_EQ(ReadWholeFile(errors), "err\n");
}

TEST(ChildProcess, AProgramThatCannotRunIsAFailedStart) {
  EXPECT_THROW(ChildProcess({.argv = {"/nonexistent/program"}, .input_path = "/dev/null"}),
               std::runtime_error);
  EXPECT_THROW(ChildProcess({.argv = {"no-such-program-on-path"}, .input_path = "/dev/null"}),
               std::runtime_error);
}

}  // namespace
}  // namespace testing_support
