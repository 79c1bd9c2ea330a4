#include "tests/support/spawned_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace testing_support {

Ended Spawn(std::vector<std::string> argv, int output,
            const std::function<void(pid_t)>& while_running) {
  const TempDir directory;
  const std::filesystem::path errors = directory.Path() / "errors";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&files, output, 1);
  } else {
    posix_spawn_file_actions_addclose(&files, 1);
  }
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> words;
  for (std::string& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, words[0], &files, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) throw std::runtime_error("posix_spawn " + argv[0]);
  if (while_running) while_running(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  Ended ended{std::nullopt, ReadWholeFile(errors)};
  if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  return ended;
}

Ended Shell(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/bin/sh", "-c", script, ProstokatBinary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Spawn(argv, -1);
}

}  // namespace testing_support
