#pragma once
// A line as every start opens it, by its name on the command line, with the same rules and
// refusals for every program on this machine: a device when the line refuses it (the console,
// the program's own terminal, anyone's controlling terminal, a device in use, ...); a port on
// another host when it cannot be reached or its server cannot give it.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos/start/command_line.h"
#include "platform/line/line.h"
#include "platform/line/tty_admission.h"
#include "platform/result.h"
#include "platform/wait/wait.h"

namespace dos {

// Refused with why, for the user. A device is admitted by `admission`: a start that opens many
// lines gives them one reading of /proc.
platform::Result<std::unique_ptr<line::Line>> OpenLine(const LineChoice& choice,
                                                       const line::TtyAdmission& admission = {});

// Every line of `choices` opened as above, in order, for a start: room made among the open
// files for their descriptors, one reading of /proc for every device's admission, and the
// remote lines connected side by side in `wait`. The sentence of the first that cannot be.
platform::Result<std::vector<std::unique_ptr<line::Line>>> OpenLines(
    std::span<const LineChoice> choices, waiting::Wait& wait);

}  // namespace dos
