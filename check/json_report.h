#pragma once
// The report for scripts: one JSON object per line (JSON Lines), in the order the lines were
// named. The field names are stable:
//
//   line             the line's name as given: device path, loopback or none
//   com              1..4 when given by --comN=, else null
//   passes           passes made
//   interrupted      true when a signal ended the run before its last pass
//   sending, short, failure   passes of each verdict
//   first_verdict    "sending", "short" or "failure"; null after no pass
//   changed_at_pass  the first pass whose verdict differs from the first one's, or null
//   changed_to       that pass's verdict, or null
//   answers          probes whose answer came back
//   lost             probes no answer came back for (those of the last round trip before the
//                    end are neither answered nor lost)
//   round_trip_ms    {"median", "p99", "max"} from the write to the answer, or null
//   modem            {"cts", "dsr", "dcd", "ri"} as last read, or null where not reported
//   faults           [{"kind", "text"}] what the line found wrong, each failing it: kind
//                    "taken_by_another_client", "telnet_gone", or "other_speed" with
//                    "asked_speed" and "server_speed"; [] for none
//   explanation      the sentence the text report gives as "why", or null
//   note             the sentence the text report gives as "note", or null
//   rate, stream, wiring, break   each test asked for beyond the probe, or null with
//                    "<name>_why" beside it (qualify::QualifyJsonFields)
//   line_errors      the change of the line's error counts over the run, or null with
//                    "line_errors_why"
//   failures         a sentence for each way the tests fail the line; [] for none

#include <span>
#include <string>

#include "check/line_record.h"

namespace check {

// {"median","p99","max"} in milliseconds, or null where there are none.
std::string RoundTripJson(const RoundTrips& trips);

std::string JsonReport(std::span<const LineRecord> records, bool interrupted);

}  // namespace check
