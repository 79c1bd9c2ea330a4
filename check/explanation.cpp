#include "check/explanation.h"

#include "check/probe_timing.h"

namespace check {

std::string LatencyTimerFile(const std::string& adapter) {
  return "/sys/bus/usb-serial/devices/" + adapter + "/latency_timer";
}

std::optional<std::string> Explanation(const LineRecord& record) {
  const auto longest = record.round_trips.Max();
  if (record.verdicts.Of(app::Verdict::kShort) == 0 || !longest || *longest <= kProbeWait) {
    return std::nullopt;
  }
  const std::string late = "Slow, not short: its answers come back up to " +
                           Milliseconds(*longest, 1) + " ms after the probe, later than the " +
                           std::to_string(kProbeWait.count()) + " ms a pass waits for them";
  if (!record.usb_adapter.empty()) {
    return late + ", as a USB adapter's latency timer (16 ms by default) holds them; write 1 to " +
           LatencyTimerFile(record.usb_adapter) + ".";
  }
  return late + "; a USB adapter's latency timer (16 ms by default) does that: write 1 to " +
         LatencyTimerFile("ttyUSBn") + ".";
}

}  // namespace check
