#include "platform/console_backend.h"

#include <cassert>

namespace platform {

namespace {
ConsoleBackend* current_backend = nullptr;
}  // namespace

void UseConsoleBackend(ConsoleBackend& backend) { current_backend = &backend; }

ConsoleBackend& Console() {
  assert(current_backend != nullptr && "UseConsoleBackend must come first");
  return *current_backend;
}

}  // namespace platform
