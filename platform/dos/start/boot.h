#pragma once
// Starting the machine, the one way for every program that stands on it: the standard streams
// held, the platform's options taken out, the timer's slack, the signal pipe, the wait, the lines
// the program reaches opened as every start opens them and given back through the run-time's
// exit chain however the run ends. Then, for the screen program, the terminal, the PC and the
// framework's start-up, and the program's entry, which ends the process through Halt; for the
// line check, its run on the lines.

#include <span>
#include <string>

#include "platform/dos/start/program_description.h"

namespace dos {

// Returns only when the program cannot start (exit code 2) or when an informational option
// (--help, --version, --list) was given (exit code 0). `arguments` excludes the command's name.
int Boot(std::span<const std::string> arguments, const ProgramDescription& program);

// The line check's exit code, or 2 when it cannot start or its run fails.
int Boot(std::span<const std::string> arguments, const LineProgramDescription& program);

}  // namespace dos
