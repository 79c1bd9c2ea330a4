#pragma once
// The program as it describes itself to the machine it runs on: its name, the port it drives,
// and its entry.

#include <string>
#include <string_view>

#include "platform/dos/start/program_description.h"

namespace app {

// The name every sentence of the machine calls the program by.
inline constexpr std::string_view kName = "prostokat";

// With `usage`, what --help prints: the binary's, which holds the line check beside it.
dos::ProgramDescription Description(std::string usage);

}  // namespace app
