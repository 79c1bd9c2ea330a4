// A file of its own: term.h defines every capability name (columns, lines, bell, ...) as a
// macro.
#include "platform/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace terminal {

bool TerminalTypeUsable(int output_fd) {
  int status = 0;
  // Fails for an unknown type, a missing database, and generic types such as "dumb".
  if (setupterm(nullptr, output_fd, &status) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace terminal
