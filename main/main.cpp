// The composition root: one binary, two programs on the one machine. The command line chooses
// the screen program or its line check, and the machine is booted with that one.

#include <string>
#include <vector>

#include "app/description.h"
#include "check/check_main.h"
#include "main/program_choice.h"
#include "main/usage.h"
#include "platform/dos/start/boot.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (binary::ChooseProgram(arguments) == binary::Program::kLineCheck) {
    check::LineCheck check;
    return dos::Boot(arguments,
                     dos::LineProgramDescription{
                         .name = app::kName, .usage = binary::UsageText(), .program = check});
  }
  return dos::Boot(arguments, app::Description(binary::UsageText()));
}
