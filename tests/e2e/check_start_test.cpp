// The start of a check of many lines. Watched by strace: each name is resolved once while the
// names are read, not once for every other name, and /proc is read once for every line's
// admission, not once a line. How long starts take is the benchmark's to measure; what is
// tested here is the work that made them grow with the square of the lines. And a hundred
// lines under a descriptor limit made for a few.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_under_test.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

struct Ran {
  int exit_status = -1;
  std::string standard_output;
  std::string standard_error;
};

// `argv` run from PATH with standard input from /dev/null, in `environment` (the test's own
// when empty); nullopt when it could not be run.
std::optional<Ran> RunWithOutputs(std::vector<std::string> argv,
                                  std::vector<std::string> environment = {}) {
  const TempDir directory;
  const std::filesystem::path output = directory.Path() / "output";
  const std::filesystem::path errors = directory.Path() / "errors";
  int status = 0;
  try {
    testing_support::ChildProcess child(
        {.argv = std::move(argv),
         .environment = environment.empty() ? testing_support::EnvironmentWith({}) : environment,
         .own_session = false,
         .input_path = "/dev/null",
         .output_path = output.string(),
         .error_path = errors.string()});
    status = child.WaitOrKill(std::chrono::seconds(100));
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::ReadWholeFile(output),
             testing_support::ReadWholeFile(errors)};
}

struct Traced {
  int exit_status = -1;
  std::string trace;  // strace's, of the calls asked for
  std::string errors;
};

// The check run under `strace -f -e trace=<calls>`, its report thrown away; nullopt when
// strace cannot trace here.
std::optional<Traced> TraceCheck(const std::string& calls, const std::vector<std::string>& words) {
  const TempDir directory;
  const std::filesystem::path trace = directory.Path() / "trace";
  std::vector<std::string> argv = {"strace", "-f",  "-qq", "-e", "trace=" + calls, "-o",
                                   trace.string(), testing_support::ProstokatBinary(), "--check"};
  argv.insert(argv.end(), words.begin(), words.end());
  // A build with the sanitizers: LeakSanitizer cannot run in a traced process, and would fail
  // it at its exit.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(sanitizer ? sanitizer : "") + (sanitizer ? ":" : "") + "detect_leaks=0";
  const auto ran =
      RunWithOutputs(argv, testing_support::EnvironmentWith({"ASAN_OPTIONS=" + options}));
  if (!ran) return std::nullopt;
  Traced traced{ran->exit_status, testing_support::ReadWholeFile(trace), ran->standard_error};
  if (traced.trace.empty()) return std::nullopt;  // ptrace refused: nothing was traced
  return traced;
}

// How often each path matching `path` is named by a call `call` in `trace`.
std::map<std::string, int> CallsPerPath(const std::string& trace, const std::string& call,
                                        const std::string& path) {
  std::map<std::string, int> calls;
  const std::regex named(call + R"(\((?:AT_FDCWD, )?\"()" + path + R"()\")");
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, named)) ++calls[match[1].str()];
  }
  return calls;
}

TEST(CheckStart, ManyAbsentNamesAreEachResolvedOnceAsTheyAreRead) {
  std::vector<std::string> names;
  for (int name = 0; name < 200; ++name) {
    names.push_back("/dev/prostokat-absent-" + std::to_string(name));
  }
  const auto traced = TraceCheck("readlink", names);
  if (!traced) GTEST_SKIP() << "strace cannot trace here";
  EXPECT_EQ(traced->exit_status, 2);
  EXPECT_NE(traced->errors.find("/dev/prostokat-absent-0 does not exist"), std::string::npos)
      << traced->errors;
  const auto calls = CallsPerPath(traced->trace, "readlink", "/dev/prostokat-absent-[0-9]+");
  EXPECT_EQ(calls.size(), names.size()) << "every name is looked at";
  for (const auto& [name, count] : calls) {
    // Once as the names are read, and the first once more when it is opened.
    EXPECT_LE(count, name == names.front() ? 2 : 1) << name;
  }
}

TEST(CheckStart, ManyLinesAreAdmittedByOneReadingOfProc) {
  std::vector<std::unique_ptr<testing_support::PtyPair>> lines;
  std::vector<std::string> words = {"--passes=1"};
  for (int i = 0; i < 64; ++i) {
    lines.push_back(
        std::make_unique<testing_support::PtyPair>(testing_support::PtyPair::Kind::kRaw));
    words.push_back(lines.back()->SlavePath());
  }
  const auto traced = TraceCheck("openat", words);
  if (!traced) GTEST_SKIP() << "strace cannot trace here";
  EXPECT_EQ(traced->exit_status, 1) << traced->errors;
  const auto calls = CallsPerPath(traced->trace, "openat", "/proc/[0-9]+/stat");
  EXPECT_GT(calls.size(), 1u) << "the processes of the machine were looked at";
  for (const auto& [stat, count] : calls) EXPECT_EQ(count, 1) << stat;
}

// A hundred lines under a shell's ulimit -n 64: raised to the hard limit where that allows
// them, told how many the limit allows where it does not. prlimit sets the limits as a shell's
// ulimit would, for the check alone.
TEST(CheckStart, ADescriptorLimitTooLowIsRaisedOrToldInOneSentence) {
  std::vector<std::unique_ptr<testing_support::PtyPair>> lines;
  std::vector<std::string> words = {"--passes=1", "--json"};
  for (int i = 0; i < 100; ++i) {
    lines.push_back(
        std::make_unique<testing_support::PtyPair>(testing_support::PtyPair::Kind::kRaw));
    words.push_back(lines.back()->SlavePath());
  }
  const auto run = [&](const std::string& limits) {
    std::vector<std::string> argv = {"prlimit", "--nofile=" + limits, "--",
                                     testing_support::ProstokatBinary(), "--check"};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunWithOutputs(argv).value_or(Ran{});
  };
  const Ran raised = run("64:4096");
  EXPECT_EQ(raised.exit_status, 1) << raised.standard_error;
  EXPECT_EQ(std::count(raised.standard_output.begin(), raised.standard_output.end(), '\n'), 100)
      << raised.standard_error;
  const Ran refused = run("64:64");
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_TRUE(std::regex_match(refused.standard_error,
                               std::regex("prostokat: the limit of open files \\(ulimit -n, at "
                                          "most 64 here\\) allows [0-9]+ lines at once, not 100; "
                                          "raise it to [0-9]+ or more .*\n")))
      << refused.standard_error;
  EXPECT_EQ(refused.standard_output, "");
}

}  // namespace
