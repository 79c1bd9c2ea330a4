#pragma once
// What only the program knows of itself, handed to the platform at start. The platform never
// restates it: its sentences name the program by this name, --help prints this usage, and the
// lines opened are those this program can reach.

#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace dos {

struct PlatformOptions;

using ProgramEntry = void (*)();
// A second program on the same machine, run by --check instead of the first one, with no
// terminal and no PC: given the platform's options and the name above, its exit code, or why it
// could not start.
using LineCheckEntry = platform::Result<int> (*)(const PlatformOptions& options,
                                                 std::string_view name);

struct ProgramDescription {
  // The command, as every sentence of the platform calls it ("NAME: ...", "run NAME --list").
  std::string_view name;
  // What --help prints, whole.
  std::string usage;
  // The COM port (1 to 4) the program drives when given `program_arguments`. Its line is opened
  // even where the command line leaves it at its default; other ports' lines only when named.
  int (*com_port)(std::span<const std::string> program_arguments) = nullptr;
  // Where the program begins; it ends the process through Halt.
  ProgramEntry entry = nullptr;
  // nullptr: --check is no option of this program.
  LineCheckEntry line_check = nullptr;
};

}  // namespace dos
