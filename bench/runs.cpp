#include "bench/runs.h"

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <stdexcept>

#include "bench/child_process.h"
#include "bench/launches.h"
#include "bench/proc_stats.h"
#include "bench/syscall_count.h"
#include "tests/support/ser2net_server.h"

namespace bench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kEndTimeout = seconds(5);
constexpr auto kFirstScreenTimeout = seconds(3);
constexpr auto kScreenSettled = milliseconds(300);
// The pause ends by itself after 30 s; the wait for it gives up well after that.
constexpr auto kPauseTimeout = seconds(45);
constexpr auto kPauseStarted = seconds(1);
constexpr auto kBeforePause = milliseconds(50);
constexpr const char* kPauseKey = "1";
constexpr const char* kShellLoop = "while :; do printf U; sleep 0.01; done";
// strace slows what it traces, so it counts over a stretch of its own after the window.
constexpr auto kSyscallStretch = seconds(2);

// The key starts a pause at the next pass; the first probe byte after it ends the pause.
double MeasurePause(const PtyRecorder& probes, const PtyPair& terminal) {
  const Stamp asked = MonotonicNow();
  terminal.WriteToFarEnd(kPauseKey);
  const Stamp give_up = asked + kPauseTimeout;
  for (;;) {
    const std::vector<Stamp> times = probes.Times();
    if (times.back() > asked + kPauseStarted) break;
    const Nanos left = give_up - MonotonicNow();
    if (left <= Nanos::zero()) throw std::runtime_error("the pause did not end");
    probes.WaitForCount(times.size() + 1, left);
  }
  const std::vector<Stamp> times = probes.Times();
  Nanos longest{};
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (times[i] >= asked - kBeforePause)
      longest = std::max(longest, Nanos(times[i] - times[i - 1]));
  }
  return ToSeconds(longest);
}

}  // namespace

ProgramRun RunProgram(const Settings& settings, PtyRecorder::Answer far_end, bool with_pause) {
  ProgramOnPtys program(settings, far_end);
  FloorOnPty floor(settings, far_end, FloorReading::kAtDeadline);
  const bool answers = far_end != PtyRecorder::Answer::kSilent;
  std::optional<FloorOnPty> eager;
  if (answers) eager.emplace(settings, far_end, FloorReading::kAsItComes);

  std::vector<Prober> probers{
      {&program.probes, &program.screen, program.process.Pid(), CpuScope::kOwn},
      {&floor.probes, nullptr, floor.process.Pid(), CpuScope::kOwn}};
  if (eager) probers.push_back({&eager->probes, nullptr, eager->process.Pid(), CpuScope::kOwn});
  const std::vector<SteadyWindow> windows = MeasureSteady(probers, settings);
  ProgramRun run;
  run.program.steady = windows[0];
  run.floor.steady = windows[1];
  run.program.syscalls_per_pass =
      SyscallsPerPass(program.process.Pid(), program.probes, kSyscallStretch);
  run.floor.syscalls_per_pass = SyscallsPerPass(floor.process.Pid(), floor.probes, kSyscallStretch);
  EndFloor(floor, run.floor);
  if (eager) {
    run.eager_floor.emplace();
    run.eager_floor->steady = windows[2];
    EndFloor(*eager, *run.eager_floor);
  }

  PaceRun& measured = run.program;
  if (with_pause) {
    const Stamp from = MonotonicNow();
    const std::optional<Nanos> cpu_from = ReadScheduledTime(program.process.Pid());
    measured.pause_seconds = MeasurePause(program.probes, program.terminal);
    const std::optional<Nanos> cpu_to = ReadScheduledTime(program.process.Pid());
    if (cpu_from && cpu_to) {
      measured.pause_cpu_percent = PercentOfCore(*cpu_to - *cpu_from, MonotonicNow() - from);
    }
  }
  EndProgram(program, measured);
  return run;
}

std::optional<PaceRun> RunRemoteProgram(const Settings& settings) {
  const PtyPair line(PtyPair::Kind::kRaw);
  const PtyPair terminal(PtyPair::Kind::kFresh);
  const PtyRecorder probes(line.Master(), PtyRecorder::Answer::kEcho, FarEndWake(settings));
  const PtyRecorder screen(terminal.Master(), PtyRecorder::Answer::kSilent);
  std::optional<testing_support::Ser2netServer> server;
  try {
    server.emplace(std::vector<testing_support::Ser2netConnection>{
        {testing_support::Ser2netConnection::Accepter::kRfc2217, line.SlavePath()}});
  } catch (const std::runtime_error&) {
    return std::nullopt;  // no ser2net on this machine
  }
  ChildProcess program(OnTerminal({settings.program, "--com1=" + server->Name(0)}, terminal));

  const std::array probers{Prober{&probes, &screen, program.Pid(), CpuScope::kOwn}};
  PaceRun run;
  run.steady = MeasureSteady(probers, settings).front();
  run.syscalls_per_pass = SyscallsPerPass(program.Pid(), probes, kSyscallStretch);
  EndByEsc(program, terminal, run);
  return run;
}

PaceRun RunShellLoop(const Settings& settings) {
  const PtyPair line(PtyPair::Kind::kRaw);
  const PtyRecorder probes(line.Master(), PtyRecorder::Answer::kSilent, FarEndWake(settings));
  ChildProcess shell(WritingTo({"/bin/bash", "-c", kShellLoop}, line));

  const std::array probers{Prober{&probes, nullptr, shell.Pid(), CpuScope::kWithChildren}};
  PaceRun run;
  run.steady = MeasureSteady(probers, settings).front();
  run.peak_kib = ReadPeakResidentKib(shell.Pid());
  shell.SignalGroup(SIGTERM);  // the shell and the sleep it waits for
  RecordEnd(shell.WaitForExit(kEndTimeout), run.ending, run.ended_well);
  return run;
}

BareRun RunBareNcurses(const Settings& settings) {
  const PtyPair terminal(PtyPair::Kind::kFresh);
  const PtyRecorder screen(terminal.Master(), PtyRecorder::Answer::kSilent);
  ChildProcess bare(OnTerminal({settings.bare_ncurses}, terminal));

  BareRun run;
  if (!screen.WaitForCount(1, kFirstScreenTimeout) ||
      !screen.WaitForQuiet(kScreenSettled, kFirstScreenTimeout)) {
    throw std::runtime_error("bare_ncurses drew nothing");
  }
  run.peak_kib = ReadPeakResidentKib(bare.Pid());
  run.memory = ReadMemoryUse(bare.Pid());
  bare.Signal(SIGTERM);
  RecordEnd(bare.WaitForExit(kEndTimeout), run.ending, run.ended_well);
  return run;
}

std::vector<double> TimeStarts(const Settings& settings) {
  std::vector<double> starts;
  for (int i = 0; i < settings.starts; ++i) {
    const PtyPair line(PtyPair::Kind::kRaw);
    const PtyPair terminal(PtyPair::Kind::kFresh);
    const PtyRecorder drain(line.Master(), PtyRecorder::Answer::kSilent);
    const PtyRecorder screen(terminal.Master(), PtyRecorder::Answer::kSilent);
    ChildProcess program(OnTerminal({settings.program, "--com1=" + line.SlavePath()}, terminal));
    if (!screen.WaitForCount(1, kFirstScreenTimeout)) {
      throw std::runtime_error("the program drew no screen");
    }
    starts.push_back(ToMs(*screen.FirstTime() - program.ExecTime()));
    program.Signal(SIGTERM);
    program.WaitForExit(kEndTimeout);
  }
  return starts;
}

}  // namespace bench
