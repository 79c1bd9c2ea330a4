#pragma once
// Whether the terminfo database knows the terminal that TERM names and that terminal can
// address the cursor: asked before ncurses sets up a screen, because newterm leaks the screen it
// began when the type turns out to be unknown.

namespace terminal {

bool TerminalTypeUsable(int output_fd);

}  // namespace terminal
