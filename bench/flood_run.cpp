#include "bench/flood_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/launches.h"

namespace bench {
namespace {

constexpr std::size_t kNoiseChunk = 64 * 1024;
constexpr auto kFirstProbeTimeout = std::chrono::seconds(15);

std::string Noise() {
  std::mt19937 generator(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string noise(kNoiseChunk, '\0');
  for (char& value : noise) value = static_cast<char>(byte(generator));
  return noise;
}

// Writes noise to a pty master from a thread of its own, as fast as the pty takes it, until the
// object goes.
class Flood {
 public:
  explicit Flood(int master) {
    if (pipe2(stop_, O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    thread_ = std::thread([this, master] {
      const std::string noise = Noise();
      while (testing_support::WriteAll(master, noise, std::nullopt, stop_[0])) {
      }
    });
  }
  ~Flood() {
    [[maybe_unused]] const ssize_t written = write(stop_[1], "x", 1);
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

 private:
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

void WaitForFirstProbe(const PtyRecorder& probes) {
  if (!probes.WaitForCount(1, kFirstProbeTimeout)) throw std::runtime_error("no probe byte came");
}

}  // namespace

FloodRun RunFlood(const Settings& settings) {
  // Silent far ends: an echo would only wait behind the noise.
  ProgramOnPtys program(settings, PtyRecorder::Answer::kSilent);
  FloorOnPty floor(settings, PtyRecorder::Answer::kSilent, FloorReading::kAtDeadline);
  WaitForFirstProbe(program.probes);
  WaitForFirstProbe(floor.probes);

  FloodRun run;
  {
    const Flood on_program(program.line.Master());
    const Flood on_floor(floor.line.Master());
    Settings flood = settings;
    flood.passes = settings.flood_passes;
    const std::array probers{
        Prober{&program.probes, &program.screen, program.process.Pid(), CpuScope::kOwn},
        Prober{&floor.probes, nullptr, floor.process.Pid(), CpuScope::kOwn}};
    const std::vector<SteadyWindow> windows = MeasureSteady(probers, flood);
    run.program.steady = windows[0];
    run.floor.steady = windows[1];
    EndProgram(program, run.program);
    EndFloor(floor, run.floor);
  }
  return run;
}

}  // namespace bench
