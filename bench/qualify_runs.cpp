#include "bench/qualify_runs.h"

#include <sys/resource.h>

#include <chrono>

#include "bench/check_process.h"
#include "bench/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/pty_recorder.h"

namespace bench {
namespace {

using testing_support::PtyPair;
using testing_support::PtyRecorder;

constexpr auto kRunSlack = std::chrono::seconds(20);

std::string SpeedWord(double speed) {
  return "--speed=" + std::to_string(static_cast<unsigned long long>(speed));
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

std::optional<double> RateErrorPpm(const Settings& settings, double speed) {
  ReportFile files;
  ChildProcess check(CheckLaunch(settings, {"--test=rate", SpeedWord(speed), "loopback"},
                                 files.Input(), files.Report()));
  check.WaitForExit(kRunSlack);
  const auto measured = NumberAfter(files.Text(), "measured");
  if (!measured) return std::nullopt;
  return (*measured - speed) / speed * 1e6;
}

StreamRun RunStream(const Settings& settings, const std::string& line, double speed,
                    double seconds) {
  ReportFile files;
  // The children reaped before this one are in the figure already; only this one adds to it.
  const double cpu_before = ChildrenCpuSeconds();
  const Stamp started = MonotonicNow();
  ChildProcess check(CheckLaunch(
      settings, {"--test=stream", SpeedWord(speed), "--seconds=" + std::to_string(seconds), line},
      files.Input(), files.Report()));
  const auto status = check.WaitForExit(
      kRunSlack + std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(seconds)));
  const double wall = std::chrono::duration<double>(MonotonicNow() - started).count();
  StreamRun run;
  run.cpu_percent = (ChildrenCpuSeconds() - cpu_before) / wall * 100;
  run.ending = status ? DescribeWaitStatus(*status) : "still running";
  run.throughput_bps = NumberAfter(files.Text(), "throughput_bps");
  return run;
}

StreamRun RunStreamOnEchoingPty(const Settings& settings, double speed, double seconds) {
  PtyPair pty(PtyPair::Kind::kRaw);
  PtyRecorder echo(pty.Master(), PtyRecorder::Answer::kEcho);
  return RunStream(settings, pty.SlavePath(), speed, seconds);
}

}  // namespace bench
