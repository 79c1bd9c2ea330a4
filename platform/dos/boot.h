#pragma once
// Starting the machine: the platform's options, the lines wired to the COM ports, the terminal,
// the run-time's and the framework's start-ups; then the program's entry, which ends the
// process through Halt. With --check the program's line check runs instead, with no terminal.

#include "platform/dos/program_description.h"

namespace dos {

// Returns only when the program cannot start (exit code 2), when an informational option
// (--help, --version, --list) was given (exit code 0), or with the line check's exit code.
int Boot(int argc, char** argv, const ProgramDescription& program);

}  // namespace dos
