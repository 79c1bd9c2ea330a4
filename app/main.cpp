#include "app/program.h"
#include "check/check_main.h"
#include "platform/dos/boot.h"

int main(int argc, char** argv) {
  return dos::Boot(argc, argv, app::ProgramMain, check::CheckMain);
}
