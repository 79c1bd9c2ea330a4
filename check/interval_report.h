#pragma once
// A line's interval (--every) in the reports on standard output, written while the run goes on.
//
// In JSON Lines, one object per line per interval, before the line's final record:
//
//   line, com        as in the final record
//   interval         true (a final record has no such field)
//   from_pass, to_pass   the interval's passes, counted from 1 over the whole run
//   passes           to_pass - from_pass + 1
//   sending, short, failure   the interval's passes of each verdict
//   answers, lost    its probes answered and lost (those still waiting at the end of the run
//                    are settled in the last interval)
//   round_trip_ms    {"median", "p99", "max"} of the answers that came back in it, or null
//   line_errors      {"frame", "parity", "overrun", "buffer_overrun", "break"}: the change of
//                    the line's error counts over it; null where the line counts none, with
//                    "line_errors_why" saying why
//
// In the text, one line per line per interval:
//
//   interval loopback (COM1) passes 1-500: Sending 500, Short 0, Failure 0; round trip
//   median 1.042 ms, p99 1.046 ms, max 1.061 ms (500 answers); line errors not counted (...)

#include <string>

#include "check/line_interval.h"
#include "check/line_record.h"

namespace check {

// `line` gives the name and COM number.
std::string IntervalJson(const LineRecord& line, const LineInterval& interval);
std::string IntervalText(const LineRecord& line, const LineInterval& interval);

}  // namespace check
