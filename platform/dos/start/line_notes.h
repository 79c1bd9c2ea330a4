#pragma once
// What a line found wrong over the run (a remote port taken by another client, a speed its
// server did not set), told once at the end on standard error, after the last screen or the
// report: the screen itself has no word for it, and a report may have gone to a file.

#include <span>
#include <string>
#include <string_view>

#include "platform/line/line.h"

namespace dos {

// A line "PROGRAM: NAME: sentence" for each of `faults`; the name, as the user gave it, is shown
// and not obeyed.
std::string LineFaultNotes(std::string_view program_name, std::string_view line_name,
                           std::span<const line::LineFault> faults);

}  // namespace dos
