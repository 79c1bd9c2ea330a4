#pragma once
// What the check learns of one line over its passes: the verdict of every pass, counted, with
// the first change; the round trips of its probes; and its modem inputs as last read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/qualify/qualify_report.h"
#include "check/round_trips.h"
#include "check/verdict_timeline.h"
#include "platform/line/device_list.h"
#include "platform/line/line.h"
#include "probe/verdict.h"

namespace check {

// The verdict's name in the report and on the status line.
std::string_view VerdictName(probe::Verdict verdict);

struct VerdictChange {
  std::uint64_t pass;  // counted from 1
  probe::Verdict to;
};

class VerdictTally {
 public:
  void Add(probe::Verdict verdict);

  std::uint64_t Passes() const { return passes_; }
  std::uint64_t Of(probe::Verdict verdict) const;
  std::optional<probe::Verdict> First() const { return first_; }
  std::optional<probe::Verdict> Latest() const { return latest_; }
  // The first pass whose verdict differs from the first pass's.
  std::optional<VerdictChange> FirstChange() const { return first_change_; }
  // At least one pass, and every one of them Sending.
  bool AllSending() const;

 private:
  std::array<std::uint64_t, 3> counts_{};
  std::uint64_t passes_ = 0;
  std::optional<probe::Verdict> first_;
  std::optional<probe::Verdict> latest_;
  std::optional<VerdictChange> first_change_;
};

// Where a line's interval of the run (--every) starts: the line as it stood at the latest cut,
// and the round trips answered since, which a histogram of the whole run cannot give back; kept
// only in a run that has intervals, since they double a line's memory.
struct IntervalStart {
  std::uint64_t passes = 0;  // made before it
  VerdictCounts verdicts;
  std::uint64_t lost = 0;
  line::LineErrorReading line_errors;
  std::optional<RoundTrips> round_trips;
};

struct LineRecord {
  std::string name;
  int com = 0;  // 1..4 when named by --comN=, 0 otherwise
  // The line's device is a USB adapter, and the latency timer its driver has, if it has one.
  bool usb_adapter = false;
  std::optional<line::LatencyTimer> latency_timer;
  // ModemManager runs and may probe the line's USB device after a plug-in.
  bool modem_manager_may_probe = false;
  VerdictTally verdicts;
  // The same verdicts pass by pass, kept only for a page that draws them.
  std::optional<VerdictTimeline> timeline;
  RoundTrips round_trips;  // of the answered probes
  // Probes that no answer came back for.
  std::uint64_t lost = 0;
  // Short passes whose own probe was answered after all, later than the pass waited.
  std::uint64_t short_passes_answered_late = 0;
  std::optional<line::ModemStatus> modem;     // nullopt: the line does not report them
  std::vector<line::LineFault> faults;        // what the line found wrong; any fails it
  std::optional<line::NetworkTimes> network;  // a remote line's connection and round trip
  // The line's error counts as it gave them after its last pass.
  line::LineErrorReading line_errors;
  IntervalStart interval;
  // A round trip, to the run's and to its interval's.
  void AddRoundTrip(RoundTrips::Duration round_trip) {
    round_trips.Add(round_trip);
    if (interval.round_trips) interval.round_trips->Add(round_trip);
  }
  // Whether the probe was among the tests asked: without it the line makes no passes.
  bool probed = true;
  // The tests beyond the probe, and the line's error counts over the run.
  qualify::QualifyRecord qualify;
  std::vector<std::string> failures;  // a sentence for each way they fail the line
};

}  // namespace check
