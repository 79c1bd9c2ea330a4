#pragma once
// The runs of one benchmark: the program against an echoing and a silent far end, each beside
// the floor loops; the program on rfc2217:// through ser2net to an echoing far end; the shell
// loop a user would write, the bare ncursesw program, and the starts.

#include <optional>
#include <string>
#include <vector>

#include "bench/proc_stats.h"
#include "bench/settings.h"
#include "bench/steady_window.h"
#include "tests/support/pty_recorder.h"

namespace bench {

struct PaceRun {
  SteadyWindow steady;
  std::optional<long> peak_kib;
  std::optional<double> pause_seconds;      // the program's pause, when measured
  std::optional<double> pause_cpu_percent;  // of one core while it lasted
  std::optional<double> syscalls_per_pass;  // counted apart from the steady window
  std::optional<MemoryUse> memory;          // in the steady state, before the end
  std::string ending;                       // how the process ended
  bool ended_well = false;  // exit code 0 after Esc (the program, the bare ncursesw)
};

// The program with the given far end, and beside it, over the same window, the floor loops
// with the same kind of far end: the lazy floor (write, sleep to the deadline, one read) and,
// against an answering line, the floor that reads the echo as it comes.
struct ProgramRun {
  PaceRun program;
  PaceRun floor;
  std::optional<PaceRun> eager_floor;
};

ProgramRun RunProgram(const Settings& settings, testing_support::PtyRecorder::Answer far_end,
                      bool with_pause);
PaceRun RunShellLoop(const Settings& settings);
// The program with COM1 on rfc2217:// of a ser2net serving an echoing far end's pty; nullopt
// when ser2net is not installed.
std::optional<PaceRun> RunRemoteProgram(const Settings& settings);

struct BareRun {
  std::optional<long> peak_kib;
  std::optional<MemoryUse> memory;
  std::string ending;
  bool ended_well = false;
};

BareRun RunBareNcurses(const Settings& settings);

// Milliseconds from exec to the first byte on the terminal, one per start.
std::vector<double> TimeStarts(const Settings& settings);

}  // namespace bench
