// The line check's report sent where it cannot go whole: a full device, a closed standard
// output, a pipe whose reader went away, a file system that fills up and a file size limit.
// A script must never take such a run for one whose report it got: each ends with exit code 2
// and one sentence on standard error. The redirections are a real shell's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/far_end.h"
#include "tests/support/program_under_test.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FarEnd;
using testing_support::ReadWholeFile;
using testing_support::TempDir;

struct Ended {
  std::optional<int> exit_status;  // nullopt: ended by a signal
  std::string standard_error;
};

// Runs `argv` with standard input from /dev/null, standard output to `output` (a descriptor
// already open, or -1 for none: closed) and standard error into a file; `while_running` is
// called with the child before the wait for the end.
template <typename WhileRunning>
Ended Spawn(std::vector<std::string> argv, int output, WhileRunning while_running) {
  const TempDir directory;
  const std::filesystem::path errors = directory.Path() / "errors";
  Ended ended;
  {
    testing_support::ChildProcess child({.argv = std::move(argv),
                                         .environment = testing_support::EnvironmentWith({}),
                                         .output = output,
                                         .own_session = false,
                                         .output_closed = output < 0,
                                         .input_path = "/dev/null",
                                         .error_path = errors.string()});
    while_running(child);
    bool killed = false;
    const int status = child.WaitOrKill(90s, &killed);
    if (killed) ADD_FAILURE() << "it did not end";
    if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  }
  ended.standard_error = ReadWholeFile(errors);
  return ended;
}

Ended Spawn(std::vector<std::string> argv, int output) {
  return Spawn(std::move(argv), output, [](testing_support::ChildProcess&) {});
}

// `script` run by /bin/sh with the check's binary as $0 and `arguments` as $1...
Ended Shell(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/bin/sh", "-c", script, testing_support::ProstokatBinary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Spawn(argv, -1);
}

std::string Refusal(const std::string& reason) {
  return "prostokat: cannot write the report: " + reason + ".\n";
}

struct Sink {
  const char* name;
  const char* redirection;  // of the check's standard output, in the shell
  const char* reason;
};

void PrintTo(const Sink& sink, std::ostream* out) { *out << sink.name; }

class ReportNotWritten : public testing::TestWithParam<Sink> {};

TEST_P(ReportNotWritten, EndsWithTwoAndTheReason) {
  for (const bool json : {true, false}) {
    std::vector<std::string> arguments = {"--check", "--passes=20", "loopback", "none"};
    if (json) arguments.push_back("--json");
    const Ended ended =
        Shell(std::string("\"$0\" \"$@\" ") + GetParam().redirection, arguments);
    EXPECT_EQ(ended.exit_status, 2) << "json " << json;
    EXPECT_EQ(ended.standard_error, Refusal(GetParam().reason)) << "json " << json;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Check, ReportNotWritten,
    testing::Values(Sink{"DeviceFull", "> /dev/full", "No space left on device"},
                    // Refused before any line is taken: a device opened would get its number.
                    Sink{"OutputClosed", ">&-", "standard output is closed"},
                    Sink{"OutputReadOnly", "1< /dev/null", "standard output is open for reading only"}),
    [](const auto& test) { return std::string(test.param.name); });

// A closed standard output is refused before the line is opened, let alone probed.
TEST(ReportNotWritten, AClosedOutputLeavesTheLineUntouched) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  const Ended ended = Shell("\"$0\" \"$@\" >&-", {"--check", "--passes=20", far_end.DevicePath()});
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error, Refusal("standard output is closed"));
  EXPECT_EQ(far_end.ReceivedCount(), 0u);
  EXPECT_EQ(far_end.SlaveSpeed(), B1200) << "the line was set up";
}

// The reader of the check's pipe goes away while it runs, as `| head` would; SIGPIPE ends
// nothing of the report, whose write fails.
TEST(ReportNotWritten, AReaderThatWentAwayIsABrokenPipe) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  const Ended ended =
      Spawn({testing_support::ProstokatBinary(), "--check", "--passes=0", far_end.DevicePath()},
            pipe_ends[1], [&](testing_support::ChildProcess& check) {
              close(pipe_ends[1]);
              EXPECT_TRUE(far_end.WaitForReceived(5, 30s)) << "the check never started";
              close(pipe_ends[0]);
              check.Signal(SIGTERM);
            });
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error, Refusal("Broken pipe"));
}

// Forty silent lines, whose JSON report is some 14 KB: more than the 4 KB that the file
// systems and limits below take.
class FortyLines {
 public:
  FortyLines() {
    for (int i = 0; i < 40; ++i) {
      lines_.push_back(
          std::make_unique<testing_support::PtyPair>(testing_support::PtyPair::Kind::kRaw));
    }
  }
  // The check of all of them with a JSON report.
  std::vector<std::string> CheckWords() const {
    std::vector<std::string> words = {"--check", "--json", "--passes=5"};
    for (const auto& line : lines_) words.push_back(line->SlavePath());
    return words;
  }

 private:
  std::vector<std::unique_ptr<testing_support::PtyPair>> lines_;
};

// A file system of 4 KB takes the first 4 KB of the report.
TEST(ReportNotWritten, AFileSystemThatFillsUpCutsTheReportAndSaysSo) {
  const FortyLines lines;
  std::vector<std::string> arguments = lines.CheckWords();
  const TempDir results;
  const TempDir mount_point;
  // The tmpfs is mounted in a mount namespace of the shell's own, and goes with it.
  std::vector<std::string> words = {
      "unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
      "mount -t tmpfs -o size=4k tmpfs \"$1\" || exit 99; touch \"$2/mounted\"; d=$1; r=$2; "
      "shift 2; \"$0\" \"$@\" > \"$d/report\"; status=$?; wc -c < \"$d/report\" > \"$r/size\"; "
      "exit $status",
      testing_support::ProstokatBinary(), mount_point.Path().string(), results.Path().string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const Ended ended = Spawn(words, -1);
  if (!std::filesystem::exists(results.Path() / "mounted")) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN): " << ended.standard_error;
  }
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error, Refusal("No space left on device"));
  const int size = std::stoi(ReadWholeFile(results.Path() / "size"));
  EXPECT_GT(size, 0) << "the first write got in";
  EXPECT_LE(size, 4096);
}

// A file size limit (ulimit -f) is the same for a user who cannot mount anything.
TEST(ReportNotWritten, AFileSizeLimitCutsTheReportAndSaysSo) {
  const FortyLines lines;
  std::vector<std::string> arguments = lines.CheckWords();
  const TempDir results;
  const std::filesystem::path report = results.Path() / "report";
  arguments.insert(arguments.begin(), report.string());
  const Ended ended =
      Shell("r=$1; shift; prlimit --fsize=4096 \"$0\" \"$@\" > \"$r\"", arguments);
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error, Refusal("File too large"));
  EXPECT_EQ(std::filesystem::file_size(report), 4096u);
}

}  // namespace
