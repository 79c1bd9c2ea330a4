#pragma once
// What the benchmark starts, on ptys it holds: the program with its COM1 on a line pty and its
// terminal on a second one, a floor loop on a line of its own, and how each of them ended.

#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/runs.h"
#include "bench/settings.h"
#include "tests/support/pty_pair.h"
#include "tests/support/pty_recorder.h"

namespace bench {

using testing_support::PtyPair;
using testing_support::PtyRecorder;

// The far ends' threads sleep in poll() unless the settings ask them to spin.
PtyRecorder::Wake FarEndWake(const Settings& settings);

// `argv` with `terminal` as its controlling terminal (80x25, xterm-256color, UTF-8).
Launch OnTerminal(std::vector<std::string> argv, const PtyPair& terminal);
// `argv` writing to `line`, which is its standard input too.
Launch WritingTo(std::vector<std::string> argv, const PtyPair& line);

// The real program: its probes stamped on the line's far end, which answers as `far_end`
// says; its terminal 80x25, xterm-256color, UTF-8.
struct ProgramOnPtys {
  ProgramOnPtys(const Settings& settings, PtyRecorder::Answer far_end);

  PtyPair line{PtyPair::Kind::kRaw};
  PtyPair terminal{PtyPair::Kind::kFresh};
  PtyRecorder probes;
  PtyRecorder screen;
  ChildProcess process;
};

// How a floor loop takes its line's answer (see floor_loop.cpp).
enum class FloorReading { kNone, kAtDeadline, kAsItComes };

struct FloorOnPty {
  FloorOnPty(const Settings& settings, PtyRecorder::Answer far_end, FloorReading reading);

  PtyPair line{PtyPair::Kind::kRaw};
  PtyRecorder probes;
  ChildProcess process;
};

// Its memory now, then Esc on its terminal, and how it ended.
void EndByEsc(ChildProcess& program, const PtyPair& terminal, PaceRun& run);
void EndProgram(ProgramOnPtys& program, PaceRun& run);
// Its memory now, then SIGTERM, and how it ended.
void EndFloor(FloorOnPty& floor, PaceRun& run);
// "exit 0" and the like, and whether it is exit code 0.
void RecordEnd(std::optional<int> status, std::string& ending, bool& ended_well);

}  // namespace bench
