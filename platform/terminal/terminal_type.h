#pragma once
// Whether the terminfo database knows the terminal that TERM names, and that terminal can show
// the view: asked before any line is opened or anything drawn, and again before ncurses sets up
// a screen, because newterm leaks the screen it began when the type turns out to be unknown.

#include <string>

#include "platform/result.h"

namespace terminal {

// Refused with the one sentence the user reads: an unknown type, a missing database, and a
// type that cannot place the cursor anywhere on the screen or erase what it wrote (a "dumb"
// terminal, a hard-copy one, one that overstrikes).
platform::Status CheckTerminalType(int output_fd);

// The string capability `name` ("cnorm") of the terminal set up now; "" where it has none.
std::string CapabilityString(const char* name);

}  // namespace terminal
