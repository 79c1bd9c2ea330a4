#pragma once
// Starting the machine: the platform's options, the lines wired to the COM ports, the terminal,
// the run-time's and the framework's start-ups; then the program's entry, which ends the
// process through Halt. With --check the line check runs instead, with no terminal and no PC.

#include "platform/dos/command_line.h"
#include "platform/result.h"

namespace dos {

using ProgramEntry = void (*)();
// The line check, given the platform's options: its exit code, or why it could not start.
using CheckEntry = platform::Result<int> (*)(const PlatformOptions& options);

// Returns only when the program cannot start (exit code 2), when an informational option
// (--help, --version, --list) was given (exit code 0), or with the line check's exit code.
int Boot(int argc, char** argv, ProgramEntry entry, CheckEntry check);

}  // namespace dos
