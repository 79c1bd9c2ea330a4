#include "app/program.h"

#include "app/key_commands.h"
#include "app/line_probe.h"
#include "app/port_preview.h"
#include "app/start_up.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/framework.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "serial/serial_driver.h"

namespace app {

std::uint8_t LastKey = 0;

namespace {

constexpr std::uint8_t kEscKey = 27;

bool IsExitKey(std::uint8_t key) { return key == kEscKey || key == 'q' || key == 'Q'; }

}  // namespace

bool RunPass() {
  if (screen::KeyWaiting()) {
    screen::SetForeground(screen::kWhite);
    screen::ClearWindow();
    LastKey = screen::GetKey();
    RunKeyCommand(LastKey);
  }
  ProbeLine();
  if (PreviewOn) WritePreviewLine();
  return IsExitKey(LastKey);
}

void ProgramMain() {
  serial::DriverStartUp();  // the driver's module start-up runs last of them all
  dos::ConstructApplication();
  DrawBanner();
  DrawMainMenu();
  StartUp();
  while (!RunPass()) {
  }
  screen::SetForeground(screen::kWhite);
  screen::ClearWindow();
  dos::Halt(0);
}

}  // namespace app
