#include "bench/noisy_run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/launches.h"

namespace bench {
namespace {

constexpr const char* kStressNg = "/usr/bin/stress-ng";
constexpr auto kFirstProbeTimeout = std::chrono::seconds(15);
// The noise gets going before the stretch opens, and outlives it.
constexpr auto kNoiseRampUp = std::chrono::seconds(1);
constexpr auto kNoiseGrace = std::chrono::seconds(10);
constexpr auto kPassPeriod = std::chrono::milliseconds(10);

std::size_t CountIn(const PtyRecorder& probes, Stamp from, Stamp to) {
  const std::vector<Stamp> times = probes.Times();
  return static_cast<std::size_t>(
      std::count_if(times.begin(), times.end(), [&](Stamp t) { return t >= from && t < to; }));
}

Launch Noise(int workers, Nanos lasting, int null) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lasting).count() + 1;
  return {{kStressNg, "--cpu", std::to_string(workers), "--timeout", std::to_string(seconds) + "s",
           "--quiet"},
          {"PATH=/usr/bin:/bin"},
          null,
          -1,
          false};
}

}  // namespace

std::optional<NoisyRun> RunNoisy(const Settings& settings) {
  if (access(kStressNg, X_OK) != 0) return std::nullopt;
  ProgramOnPtys program(settings, PtyRecorder::Answer::kEcho);
  FloorOnPty floor(settings, PtyRecorder::Answer::kEcho, FloorReading::kAtDeadline);
  for (const PtyRecorder* probes : {&program.probes, &floor.probes}) {
    if (!probes->WaitForCount(1, kFirstProbeTimeout)) throw std::runtime_error("no probe came");
  }
  std::this_thread::sleep_until(std::max(*program.probes.FirstTime(), *floor.probes.FirstTime()) +
                                settings.warm_up);

  NoisyRun run;
  run.seconds = ToSeconds(settings.noise_stretch);
  run.noise_workers = settings.noise_workers;
  run.expected = static_cast<std::size_t>(settings.noise_stretch / kPassPeriod);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  ChildProcess noise(Noise(settings.noise_workers, kNoiseRampUp + settings.noise_stretch, null));
  close(null);
  std::this_thread::sleep_for(kNoiseRampUp);
  const Stamp from = MonotonicNow();
  std::this_thread::sleep_until(from + settings.noise_stretch);
  const Stamp to = from + settings.noise_stretch;
  noise.SignalGroup(SIGTERM);
  noise.WaitForExit(kNoiseGrace);
  std::this_thread::sleep_for(kPassPeriod);  // the last probe of the stretch has been stamped
  run.program_passes = CountIn(program.probes, from, to);
  run.floor_passes = CountIn(floor.probes, from, to);

  PaceRun ended;
  EndProgram(program, ended);
  run.program_ending = ended.ending;
  run.program_ended_well = ended.ended_well;
  EndFloor(floor, ended);
  return run;
}

}  // namespace bench
