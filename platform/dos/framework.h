#pragma once
// The text-mode application framework as far as the program relies on it: constructing the
// application object draws the framework's default screen, and the framework's exit handler
// gives the keyboard and the display back at the end of the run.

#include <functional>

namespace dos {

// The framework's driver layer start-up: enters the framework's exit handler in the exit chain.
// `give_terminal_back` is what that handler does on this machine.
void FrameworkDriversStartUp(std::function<void()> give_terminal_back);

// Constructs the application object: the default screen (an empty menu bar on row 1, the light
// shade backdrop on rows 2 to 24, the status line "~Alt-X~ Exit" on row 25) drawn at once.
// The object is never run or destroyed, so nothing else of the framework is needed.
void ConstructApplication();

}  // namespace dos
