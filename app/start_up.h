#pragma once
// The start-up screens and the port set-up: the maker's banner, the main menu, and StartUp,
// which reads the command line, opens the port and shows the start-up messages.

#include <cstdint>

namespace app {

// 1 (COM1) or 2 (COM2), chosen by StartUp from the first argument.
extern std::uint8_t PortNumber;

void DrawBanner();
void DrawMainMenu();
void StartUp();

}  // namespace app
