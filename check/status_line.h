#pragma once
// The one line kept up to date on standard error while it is a terminal, a few times a second:
// the pass count, how many lines have each verdict as their latest, and each line's latest
// verdict, the failing lines first, so that they show however many lines there are.
//
//   pass 57/100: 1 Sending, 1 Short;  /dev/ttyUSB0 Short  loopback Sending
//
// Lines that do not fit the terminal's width are left out whole, and counted: "+23".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "check/line_work.h"

namespace check {

// The lines named `names` as `tallies` show them after `pass` passes; `planned` 0: until
// interrupted. Fitted to `width` columns, one left free so that the terminal never wraps it.
std::string StatusLine(std::uint64_t pass, std::uint64_t planned,
                       std::span<const std::string> names, std::span<const LineTally> tallies,
                       std::size_t width);

// What puts `status` on the terminal in place of the previous one: back to the start of the row,
// the text, the rest of the row cleared. An empty `status` clears the row for the report.
std::string StatusLineUpdate(const std::string& status);

}  // namespace check
