#include "tests/support/spawned_run.h"

#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

Ended Spawn(std::vector<std::string> argv, int output,
            const std::function<void(pid_t)>& while_running) {
  const TempDir directory;
  const std::filesystem::path errors = directory.Path() / "errors";
  Ended ended;
  {
    // In the test's own session, as a shell's command: a signal the test sends goes to it alone.
    ChildProcess child({.argv = std::move(argv),
                        .environment = EnvironmentWith({}),
                        .output = output,
                        .own_session = false,
                        .output_closed = output < 0,
                        .input_path = "/dev/null",
                        .error_path = errors.string()});
    if (while_running) while_running(child.Pid());
    bool killed = false;
    const int status = child.WaitOrKill(std::chrono::seconds(90), &killed);
    if (killed) ADD_FAILURE() << "it did not end";
    if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  }
  ended.standard_error = ReadWholeFile(errors);
  return ended;
}

Ended Shell(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/bin/sh", "-c", script, ProstokatBinary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Spawn(argv, -1);
}

}  // namespace testing_support
