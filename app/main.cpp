#include "app/description.h"
#include "check/check_main.h"
#include "platform/dos/boot.h"

// One binary, two programs on the one machine: the screen program, and its line check.
int main(int argc, char** argv) {
  dos::ProgramDescription program = app::Description();
  program.line_check = check::CheckMain;
  return dos::Boot(argc, argv, program);
}
