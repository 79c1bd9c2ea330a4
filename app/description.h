#pragma once
// The program as it describes itself to the machine it runs on: its name, its usage, the port
// it drives, and its entry.

#include <string>

#include "platform/dos/program_description.h"

namespace app {

// What --help prints.
std::string UsageText();

dos::ProgramDescription Description();

}  // namespace app
