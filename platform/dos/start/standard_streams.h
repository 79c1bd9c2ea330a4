#pragma once
// Standard input, output and error held for the whole run. A process started without one of
// them (`2>&-`) would hand its number to the first descriptor it opens: a line's device would
// then get what is written to standard error, and a report meant for standard output would go
// down a line. So before anything else is opened, each that is closed is opened on /dev/null.

#include "platform/dos/start/program_description.h"

namespace dos {

// Which of the three were closed; each of them is open from now on.
StartedWithout HoldStandardStreams();

}  // namespace dos
