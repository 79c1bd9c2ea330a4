#pragma once
// What /proc says about a running process: the processor time it has used, how often it went
// to sleep, and its memory.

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

// The same summed over every thread of the process (/proc/<pid>/task/*/schedstat): the whole
// of a process that deals its work out to threads.
std::optional<Nanos> ReadProcessScheduledTime(pid_t pid);

// VmHWM of /proc/<pid>/status, in KiB.
std::optional<long> ReadPeakResidentKib(pid_t pid);

// voluntary_ctxt_switches of /proc/<pid>/status: how often the main thread gave up its
// processor to wait, which for a single-threaded process is its number of wake-ups.
std::optional<long long> ReadVoluntarySwitches(pid_t pid);

// The same summed over every thread of the process (/proc/<pid>/task/*/status): the wake-ups
// of a process that deals its work out to threads.
std::optional<long long> ReadProcessVoluntarySwitches(pid_t pid);

// Threads: of /proc/<pid>/status, the threads the process has now.
std::optional<long long> ReadThreadCount(pid_t pid);

// What the process costs the machine beyond what it shares, from /proc/<pid>/smaps_rollup.
struct MemoryUse {
  long private_kib = 0;  // Private_Clean + Private_Dirty: pages no other process maps
  long pss_kib = 0;      // Pss: its own pages, and its share of the ones it shares
};
std::optional<MemoryUse> ReadMemoryUse(pid_t pid);

}  // namespace bench
