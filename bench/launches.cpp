#include "bench/launches.h"

#include <signal.h>
#include <sys/wait.h>

#include <utility>
#include <vector>

#include "bench/proc_stats.h"

namespace bench {
namespace {

constexpr auto kEndTimeout = std::chrono::seconds(5);
constexpr const char* kEsc = "\x1b";

std::vector<std::string> TerminalEnvironment() {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin"};
}

std::vector<std::string> FloorArguments(const Settings& settings, FloorReading reading) {
  std::vector<std::string> argv{settings.floor_loop};
  if (reading == FloorReading::kAtDeadline) argv.emplace_back("--read-at-deadline");
  if (reading == FloorReading::kAsItComes) argv.emplace_back("--read-echo");
  return argv;
}

}  // namespace

PtyRecorder::Wake FarEndWake(const Settings& settings) {
  return settings.spin_far_end ? PtyRecorder::Wake::kSpin : PtyRecorder::Wake::kPoll;
}

Launch OnTerminal(std::vector<std::string> argv, const PtyPair& terminal) {
  return {std::move(argv), TerminalEnvironment(), terminal.Slave(), -1, true};
}

Launch WritingTo(std::vector<std::string> argv, const PtyPair& line) {
  return {std::move(argv), TerminalEnvironment(), line.Slave(), -1, false};
}

ProgramOnPtys::ProgramOnPtys(const Settings& settings, PtyRecorder::Answer far_end)
    : probes(line.Master(), far_end, FarEndWake(settings)),
      screen(terminal.Master(), PtyRecorder::Answer::kSilent),
      process(OnTerminal({settings.program, "--com1=" + line.SlavePath()}, terminal)) {}

FloorOnPty::FloorOnPty(const Settings& settings, PtyRecorder::Answer far_end, FloorReading reading)
    : probes(line.Master(), far_end, FarEndWake(settings)),
      process(WritingTo(FloorArguments(settings, reading), line)) {}

void EndByEsc(ChildProcess& program, const PtyPair& terminal, PaceRun& run) {
  run.peak_kib = ReadPeakResidentKib(program.Pid());
  run.memory = ReadMemoryUse(program.Pid());
  terminal.WriteToFarEnd(kEsc);
  RecordEnd(program.WaitForExit(kEndTimeout), run.ending, run.ended_well);
}

void EndProgram(ProgramOnPtys& program, PaceRun& run) {
  EndByEsc(program.process, program.terminal, run);
}

void EndFloor(FloorOnPty& floor, PaceRun& run) {
  run.peak_kib = ReadPeakResidentKib(floor.process.Pid());
  run.memory = ReadMemoryUse(floor.process.Pid());
  floor.process.Signal(SIGTERM);
  RecordEnd(floor.process.WaitForExit(kEndTimeout), run.ending, run.ended_well);
}

void RecordEnd(std::optional<int> status, std::string& ending, bool& ended_well) {
  if (!status) {
    ending = "did not end";
    return;
  }
  ending = DescribeWaitStatus(*status);
  ended_well = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace bench
