#pragma once
// The real binary, or a shell around it, spawned with its standard output where the test says
// (an open descriptor, or closed) and its standard error kept, for a test that acts while it
// runs (signals it, reads what it writes) and then reads how it ended.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Ended {
  std::optional<int> exit_status;  // nullopt: ended by a signal
  std::string standard_error;
};

// Runs `argv` with standard input from /dev/null, standard output to `output` (a descriptor
// already open, or -1 for none: closed) and standard error into a file; `while_running` is
// called with the pid before the wait for the end.
Ended Spawn(std::vector<std::string> argv, int output,
            const std::function<void(pid_t)>& while_running = {});

// `script` run by /bin/sh with the check's binary as $0 and `arguments` as $1...
Ended Shell(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace testing_support
