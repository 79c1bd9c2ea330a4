// A file of its own: term.h defines every capability name (columns, lines, bell, ...) as a
// macro.
#include "platform/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <cstdlib>
#include <string>

namespace terminal {

namespace {

// The view draws each changed span where it belongs, so it must address the cursor.
constexpr std::array kNeededStrings = {"cup"};
// A printing terminal, a type that stands for many ("generic"), and one whose characters
// overstrike what was there could not show a screen drawn over itself.
constexpr std::array kRefusedFlags = {"hc", "gn", "os"};

bool CanShowTheView() {
  for (const char* name : kNeededStrings) {
    if (CapabilityString(name).empty()) return false;
  }
  for (const char* name : kRefusedFlags) {
    if (tigetflag(name) > 0) return false;
  }
  return true;
}

std::string RefusalSentence() {
  const char* type = std::getenv("TERM");
  return std::string("cannot use the terminal: the terminal type \"") +
         (type != nullptr ? type : "") +
         "\" is unknown or cannot address the cursor; set TERM to the terminal's type "
         "(for example xterm-256color)";
}

}  // namespace

std::string CapabilityString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return value;
}

platform::Status CheckTerminalType(int output_fd) {
  int status = 0;
  // Fails for an unknown type and a missing database.
  if (setupterm(nullptr, output_fd, &status) != OK) return platform::Refuse(RefusalSentence());
  const bool usable = CanShowTheView();
  del_curterm(cur_term);
  cur_term = nullptr;
  if (!usable) return platform::Refuse(RefusalSentence());
  return platform::Done{};
}

}  // namespace terminal
