#pragma once
// The words every report gives a line, written once so that the report on standard output and
// the report files say the same thing. They are plain text: each report escapes them for its own
// markup.

#include <string>
#include <string_view>

#include "check/line_record.h"
#include "check/round_trips.h"

namespace check {

// "loopback (COM1)": the name as the user gave it, which may hold controls, shown and not obeyed;
// `com` 1..4 when named by --comN=, 0 otherwise.
std::string LineTitle(std::string_view name, int com);

// "Sending from pass 1, Short from pass 42", "Sending from pass 1, unchanged", or
// "none: no pass was made".
std::string VerdictHistoryText(const VerdictTally& verdicts);

// "median 1.042 ms, p99 1.046 ms, max 1.061 ms"; `trips` holds at least one answer.
std::string RoundTripFigures(const RoundTrips& trips);

}  // namespace check
