#pragma once
// What only a program knows of itself, handed to the platform at start. The platform never
// restates it: its sentences name the program by its name, --help prints its usage, and the
// lines opened are those the program reaches. Two kinds of program stand on the machine: one
// that runs on the PC and is shown on the terminal (the screen program), and one that runs on
// lines alone, with no PC and no terminal (the line check).

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/start/command_line.h"
#include "platform/result.h"

namespace line {
class Line;
}

namespace waiting {
class Wait;
}

namespace dos {

using ProgramEntry = void (*)();

// A program that runs on the PC, shown on the terminal.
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
};

// Which of standard input, output and error the process was started without: the machine holds
// each of them open on /dev/null from the start, so that no line takes its number.
struct StartedWithout {
  bool input = false;
  bool output = false;
  bool error = false;
};

// A program that runs on lines alone, reading options of its own: every word of the command line
// that is no platform option is its.
class LineProgram {
 public:
  virtual ~LineProgram() = default;

  // Asked before anything is taken: the lines to open, in the order the program wants them, or
  // the sentence why it cannot start.
  virtual platform::Result<std::vector<LineChoice>> Prepare(const PlatformOptions& options,
                                                            const StartedWithout& closed) = 0;
  // Every line Prepare asked for, open and in its order, and the wait they are watched in; the
  // exit code of the run, or the sentence why it failed.
  virtual platform::Result<int> Run(std::span<const std::unique_ptr<line::Line>> lines,
                                    waiting::Wait& wait) = 0;
};

struct LineProgramDescription {
  std::string_view name;
  std::string usage;
  LineProgram& program;
};

}  // namespace dos
