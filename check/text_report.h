#pragma once
// The report for people: one block per line, in the order the lines were named.
//
//   loopback
//     passes      100: Sending 100, Short 0, Failure 0
//     verdict     Sending from pass 1, unchanged
//     round trip  median 1.042 ms, p99 1.046 ms, max 1.061 ms (100 answers)
//     modem       CTS on, DSR on, DCD on, RI off
//
// The round trip's count says how many probes were lost, where any were ("98 answers, 2
// lost"); a line "fault" follows for each thing the line found wrong (a remote port taken by
// another client, a speed the server did not set); where the round trips explain the verdicts,
// a line "why" gives that sentence; where ModemManager may have probed the line's adapter while
// its first passes failed, a line "note".

#include <span>
#include <string>
#include <string_view>

#include "check/line_record.h"

namespace check {

// `interrupted`: the run was ended before its last pass.
std::string TextReport(std::span<const LineRecord> records, bool interrupted);

// "loopback (COM1)": the line's name with its controls written out, and its COM number.
std::string LineHeading(const LineRecord& record);

// "CTS on, DSR off, DCD off, RI off", or "not reported".
std::string ModemText(const std::optional<line::ModemStatus>& modem);

}  // namespace check
