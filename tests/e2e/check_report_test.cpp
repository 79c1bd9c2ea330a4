// The line check's report sent where it cannot go whole: a full device, a closed standard
// output, a pipe whose reader went away, a file system that fills up and a file size limit; and
// its report files (--junit=, --html=) where none can be made.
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
#include "tests/support/spawned_run.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Ended;
using testing_support::FarEnd;
using testing_support::ReadWholeFile;
using testing_support::Shell;
using testing_support::Spawn;
using testing_support::TempDir;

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
    const Ended ended = Shell(std::string("\"$0\" \"$@\" ") + GetParam().redirection, arguments);
    EXPECT_EQ(ended.exit_status, 2) << "json " << json;
    EXPECT_EQ(ended.standard_error, Refusal(GetParam().reason)) << "json " << json;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Check, ReportNotWritten,
    testing::Values(Sink{"DeviceFull", "> /dev/full", "No space left on device"},
                    // Refused before any line is taken: a device opened would get its number.
                    Sink{"OutputClosed", ">&-", "standard output is closed"},
                    Sink{"OutputReadOnly", "1< /dev/null",
                         "standard output is open for reading only"}),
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
            pipe_ends[1], [&](pid_t pid) {
              close(pipe_ends[1]);
              EXPECT_TRUE(far_end.WaitForReceived(5, 30s)) << "the check never started";
              close(pipe_ends[0]);
              kill(pid, SIGTERM);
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

// A tmpfs mounted in a mount namespace of a shell's own, and gone with it: the shell's `script`
// runs with $d the tmpfs, $r a folder of the test's for what it records, $0 the check's binary
// and `arguments` as $1...
class OwnTmpfs {
 public:
  Ended Run(const std::string& size, const std::string& script,
            const std::vector<std::string>& arguments) const {
    std::vector<std::string> words = {"unshare",
                                      "--mount",
                                      "--propagation",
                                      "private",
                                      "/bin/sh",
                                      "-c",
                                      "mount -t tmpfs -o size=" + size +
                                          " tmpfs \"$1\" || exit 99; touch \"$2/mounted\"; " +
                                          "d=$1; r=$2; shift 2; " + script,
                                      testing_support::ProstokatBinary(),
                                      mount_point_.Path().string(),
                                      results_.Path().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Spawn(words, -1);
  }
  // False where nobody may mount here (without CAP_SYS_ADMIN).
  bool Mounted() const { return std::filesystem::exists(results_.Path() / "mounted"); }
  const std::filesystem::path& Folder() const { return mount_point_.Path(); }
  std::string Recorded(const std::string& name) const {
    return ReadWholeFile(results_.Path() / name);
  }

 private:
  TempDir results_;
  TempDir mount_point_;
};

// A file system of 4 KB takes the first 4 KB of the report.
TEST(ReportNotWritten, AFileSystemThatFillsUpCutsTheReportAndSaysSo) {
  const FortyLines lines;
  const OwnTmpfs tmpfs;
  const Ended ended = tmpfs.Run("4k",
                                "\"$0\" \"$@\" > \"$d/report\"; status=$?; "
                                "wc -c < \"$d/report\" > \"$r/size\"; exit $status",
                                lines.CheckWords());
  if (!tmpfs.Mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN): " << ended.standard_error;
  }
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error, Refusal("No space left on device"));
  const int size = std::stoi(tmpfs.Recorded("size"));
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
  const Ended ended = Shell("r=$1; shift; prlimit --fsize=4096 \"$0\" \"$@\" > \"$r\"", arguments);
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error, Refusal("File too large"));
  EXPECT_EQ(std::filesystem::file_size(report), 4096u);
}

}  // namespace

namespace {

// ---- The report files ----

struct FilePlace {
  const char* name;
  const char* option;
  const char* path;  // inside a folder of the test's own, named $d
  const char* refusal;
};

void PrintTo(const FilePlace& place, std::ostream* out) { *out << place.name; }

class ReportFileRefused : public testing::TestWithParam<FilePlace> {};

// Known before any line is taken: a run of hours must not end in a report it cannot write.
TEST_P(ReportFileRefused, BeforeAnyLineIsTaken) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  const TempDir dir;
  std::filesystem::create_directory(dir.Path() / "folder");
  std::string path = GetParam().path;
  path.replace(path.find("$d"), 2, dir.Path().string());
  const Ended ended = Shell(
      "\"$0\" \"$@\" > /dev/null",
      {"--check", "--passes=20", std::string(GetParam().option) + path, far_end.DevicePath()});
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error, "prostokat: " + std::string(GetParam().refusal) + " to " + path +
                                      ": " + GetParam().name + ".\n");
  EXPECT_EQ(far_end.ReceivedCount(), 0u);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.Path() / "folder"),
            std::filesystem::directory_iterator())
      << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Check, ReportFileRefused,
                         testing::Values(FilePlace{"No such file or directory",
                                                   "--junit=", "$d/missing/check.xml",
                                                   "cannot write the JUnit report"},
                                         FilePlace{"Is a directory", "--html=", "$d/folder",
                                                   "cannot write the HTML page"}),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::erase(name, ' ');
                           return name;
                         });

// A folder that can be written at the start and is full by the end: the run is done, and its
// check fails with the reason; the file is never there half written.
TEST(ReportFileNotWritten, AFileSystemFullAtTheEndIsExitTwoAndTheReason) {
  const FortyLines lines;
  const OwnTmpfs tmpfs;
  std::vector<std::string> arguments = lines.CheckWords();
  const std::string file = (tmpfs.Folder() / "check.xml").string();
  arguments.push_back("--junit=" + file);
  const Ended ended = tmpfs.Run(
      "4k", "\"$0\" \"$@\" > /dev/null; status=$?; ls -A \"$d\" > \"$r/left\"; exit $status",
      arguments);
  if (!tmpfs.Mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN): " << ended.standard_error;
  }
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.standard_error,
            "prostokat: cannot write the JUnit report to " + file + ": No space left on device.\n");
  EXPECT_EQ(tmpfs.Recorded("left"), "") << "neither the file nor a temporary one";
}

// The page written at an interval meets a read-only file system: the run ends there, with the
// reason, and its final report is not taken for a whole one.
TEST(ReportFileNotWritten, APageThatCannotBeWrittenMidRunEndsTheRun) {
  const OwnTmpfs tmpfs;
  const Ended ended = tmpfs.Run(
      "64k",
      "\"$0\" --check --passes=0 --every=0.2 --html=\"$d/page.html\" loopback > \"$r/out\" & "
      "while [ ! -e \"$d/page.html\" ]; do sleep 0.05; done; "
      "mount -o remount,ro \"$d\" || { kill $!; exit 98; }; wait $!",
      {});
  if (!tmpfs.Mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN): " << ended.standard_error;
  }
  ASSERT_NE(ended.exit_status, 98) << "cannot remount read-only: " << ended.standard_error;
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_TRUE(ended.standard_error.starts_with("prostokat: cannot write the HTML page to "))
      << ended.standard_error;
  EXPECT_TRUE(ended.standard_error.ends_with(": Read-only file system.\n")) << ended.standard_error;
  const std::string out = tmpfs.Recorded("out");
  EXPECT_TRUE(out.starts_with("interval loopback passes 1-")) << out;
  EXPECT_EQ(out.find("\n  passes"), std::string::npos) << "no final report: " << out;
}

}  // namespace
