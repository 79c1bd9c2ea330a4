// A request to end the line check, from outside and with no terminal anywhere (standard input
// from /dev/null, standard output and error into files): the passes stop, the report of those
// made is printed, the device is given back, and the exit code is the verdicts', not the
// signal's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/ending.h"
#include "tests/support/far_end.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FarEnd;

using testing_support::Ending;

// The check run with --passes=0 on `far_end` until `signal_number` is sent, once 20 probes
// have come; its exit status as waitpid() gives it, and what it wrote to standard output and
// standard error.
struct SignalledRun {
  int status = 0;
  std::string report;
  std::string errors;
};

SignalledRun RunUntilSignalled(const FarEnd& far_end, int signal_number) {
  const testing_support::TempDir directory;
  const std::filesystem::path report = directory.Path() / "report";
  const std::filesystem::path errors = directory.Path() / "errors";
  SignalledRun run;
  {
    testing_support::ChildProcess check({.argv = {testing_support::ProstokatBinary(), "--check",
                                                  "--passes=0", "--json", far_end.DevicePath()},
                                         .environment = testing_support::EnvironmentWith({}),
                                         .own_session = false,
                                         .input_path = "/dev/null",
                                         .output_path = report.string(),
                                         .error_path = errors.string()});
    // Probes reaching the far end: the check is well into its passes.
    EXPECT_TRUE(far_end.WaitForReceived(20, 30000ms));
    check.Signal(signal_number);
    // A signal that ends nothing must fail the test, not hang it.
    bool killed = false;
    run.status = check.WaitOrKill(30s, &killed);
    if (killed) ADD_FAILURE() << "the signal did not end the check";
  }
  run.report = testing_support::ReadWholeFile(report);
  run.errors = testing_support::ReadWholeFile(errors);
  return run;
}

class CheckEndedBySignal : public testing::TestWithParam<Ending> {};

TEST_P(CheckEndedBySignal, StopsThePassesAndStillPrintsTheReport) {
  FarEnd far_end(FarEnd::Mode::kSilent);
  const SignalledRun run = RunUntilSignalled(far_end, GetParam().signal_number);
  const int status = run.status;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 1) << "a silent line is Short in every pass";

  // The device is given back as it was found: unlocked, at its own speed.
  EXPECT_FALSE(far_end.SlaveIsLocked());
  EXPECT_EQ(far_end.SlaveSpeed(), B1200);
  EXPECT_EQ(run.errors, "");
  const nlohmann::json line = nlohmann::json::parse(run.report);
  EXPECT_EQ(line.at("line"), far_end.DevicePath());
  EXPECT_EQ(line.at("interrupted"), true);
  EXPECT_GE(line.at("passes").get<int>(), 19) << "the pass under way when the end came is left out";
  EXPECT_EQ(line.at("short"), line.at("passes"));
}

// The pass under way when the end came is left out, and so is its probe's answer, which an
// echoing line has mostly given by then.
TEST_P(CheckEndedBySignal, NeverCountsMoreAnswersThanPasses) {
  FarEnd far_end(FarEnd::Mode::kEcho);
  const SignalledRun run = RunUntilSignalled(far_end, GetParam().signal_number);
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by the signal itself";
  const nlohmann::json line = nlohmann::json::parse(run.report);
  EXPECT_EQ(line.at("interrupted"), true);
  EXPECT_LE(line.at("answers").get<int>(), line.at("passes").get<int>()) << line.dump();
  EXPECT_LE(line.at("answers").get<int>() + line.at("lost").get<int>(),
            line.at("passes").get<int>())
      << line.dump();
}

INSTANTIATE_TEST_SUITE_P(Check, CheckEndedBySignal,
                         testing::Values(Ending{"Interrupt", SIGINT}, Ending{"Terminate", SIGTERM},
                                         Ending{"HangUp", SIGHUP}, Ending{"Quit", SIGQUIT},
                                         Ending{"BrokenPipe", SIGPIPE},
                                         Ending{"UserSignal", SIGUSR1}),
                         testing_support::EndingName);

}  // namespace
