#pragma once
// How many system calls a running prober makes per pass: strace counts them (-c) while attached
// for a stretch, and the far end counts the passes over the same stretch. Attached, the process
// runs slower, so this is measured apart from the steady window, never inside it.

#include <sys/types.h>

#include <optional>

#include "bench/monotonic.h"
#include "tests/support/pty_recorder.h"

namespace bench {

// nullopt when strace is missing or cannot attach.
std::optional<double> SyscallsPerPass(pid_t pid, const testing_support::PtyRecorder& probes,
                                      Nanos stretch);

}  // namespace bench
