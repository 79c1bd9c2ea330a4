#pragma once
// A line as every start opens it, the screen program's and the line check's alike: the same
// rules, the same refusals, and what it takes given back when the line goes.

#include <memory>
#include <string>

#include "platform/dos/command_line.h"
#include "platform/line/line.h"

namespace dos {

// nullptr, with the one sentence for the user in `error`, when the line cannot be used.
std::unique_ptr<line::Line> OpenLine(const LineChoice& choice, std::string& error);

}  // namespace dos
