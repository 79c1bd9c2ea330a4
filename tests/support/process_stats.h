#pragma once
// What the kernel says about a running process: whether it lives, its resident memory and the
// processor time it has used. Read from /proc, so a test can watch the program from outside.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessSample {
  long resident_kib = 0;  // VmRSS
  long cpu_ticks = 0;     // utime + stime, in clock ticks
};

// Nullopt once the process is gone (or is a zombie nobody has reaped).
std::optional<ProcessSample> SampleProcess(int pid);
bool ProcessAlive(int pid);

// What the process's descriptors lead to, as /proc/<pid>/fd shows them ("/dev/pts/7").
std::vector<std::string> OpenFiles(int pid);

// How many bytes the process has read so far: through read() from any descriptor (rchar of
// /proc/<pid>/io), and through recv() from its TCP connections, which rchar leaves out (what
// each received less what still waits in it, as ss reports them). Nullopt once it is gone.
std::optional<long> BytesRead(int pid);
// Waits until the process has read at least `count` bytes more than `before`, which BytesRead
// gave; false when it has not within `timeout`.
bool WaitUntilRead(int pid, long before, long count, std::chrono::milliseconds timeout);

// The share of one core the process used over `window` (0.5 is half a core); nullopt when it
// ended meanwhile.
std::optional<double> CpuShare(int pid, std::chrono::milliseconds window);

}  // namespace testing_support
