#include "app/key_commands.h"

#include "app/port_preview.h"
#include "screen/console.h"
#include "screen/selection_panel.h"

namespace app {

void RunKeyCommand(std::uint8_t key) {
  if (key == '1') {
    WaitKeyOrTimeout(PauseLimit);
  } else if (key == '3') {
    screen::ChooseBaud();
  } else if (key == '4') {
    screen::ChooseFrequency();
  } else if (key == '6') {
    ShowPreviewPanel();
  } else if (key == '5') {
    screen::ChooseDuty();
  }
}

void WaitKeyOrTimeout(std::int32_t limit) {
  std::int16_t counter = 0;
  for (;;) {
    screen::DelayMs(1);
    ++counter;
    if (screen::KeyWaiting()) return;
    if (static_cast<std::int32_t>(counter) > limit) return;
  }
}

}  // namespace app
