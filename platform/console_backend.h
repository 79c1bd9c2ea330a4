#pragma once
// What the console operations stand on: the screen's cells, a keyboard that delivers DOS key
// codes one byte at a time, and a clock with millisecond waits. The platform provides the real
// one; tests provide a scripted one.

#include <cstdint>

#include "platform/pc/text_page.h"

namespace platform {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // The cells shown on the display. Writes land here; the platform shows them at its next wait.
  virtual pc::TextPage& Screen() = 0;

  // True when ReadKey would return at once. Consumes nothing.
  virtual bool KeyWaiting() = 0;

  // Waits for the next key byte. An extended key is two bytes: 0, then its PC scan code.
  virtual std::uint8_t ReadKey() = 0;

  // Waits `milliseconds`, measured from the call, while the machine goes on running.
  virtual void DelayMs(std::uint16_t milliseconds) = 0;
};

// The back end the console operations use; set once before the program runs.
void UseConsoleBackend(ConsoleBackend& backend);
ConsoleBackend& Console();

}  // namespace platform
