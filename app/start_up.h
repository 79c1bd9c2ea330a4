#pragma once
// The start-up screens and the port set-up: the maker's banner, the main menu, and StartUp,
// which reads the command line, opens the port and shows the start-up messages.

#include <cstdint>
#include <string_view>

namespace app {

// 1 (COM1) or 2 (COM2), chosen by StartUp from the first argument.
extern std::uint8_t PortNumber;

// The port the first argument chooses: "-2" is COM2; "-1", any other argument and none at all
// (the empty text) are COM1. Arguments after the first choose nothing.
std::uint8_t PortChosenBy(std::string_view first_argument);

void DrawBanner();
void DrawMainMenu();
void StartUp();

}  // namespace app
