#pragma once
// What /proc says about a running process: the processor time it has used and its peak
// resident memory.

#include <sys/types.h>

#include <optional>

#include "bench/monotonic.h"

namespace bench {

struct CpuTime {
  Nanos own{};            // utime + stime of the process
  Nanos with_children{};  // plus cutime + cstime: the children it has waited for
};

// From /proc/<pid>/stat, in clock ticks turned into time.
std::optional<CpuTime> ReadCpuTime(pid_t pid);

// The time on a processor that the scheduler counted, to the nanosecond, from
// /proc/<pid>/schedstat: the main thread, which is all of a single-threaded process.
std::optional<Nanos> ReadScheduledTime(pid_t pid);

// VmHWM of /proc/<pid>/status, in KiB.
std::optional<long> ReadPeakResidentKib(pid_t pid);

}  // namespace bench
