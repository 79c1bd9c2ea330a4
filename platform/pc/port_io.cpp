#include "platform/pc/port_io.h"

#include <cassert>

namespace pc {

namespace {
PortIo* bus = nullptr;

PortIo& Bus() {
  assert(bus != nullptr && "UsePortIo must come first");
  return *bus;
}
}  // namespace

void UsePortIo(PortIo& io) { bus = &io; }

std::uint8_t In(std::uint16_t port) { return Bus().In(port); }
void Out(std::uint16_t port, std::uint8_t value) { Bus().Out(port, value); }
InterruptHandler GetVector(std::uint8_t number) { return Bus().GetVector(number); }
void SetVector(std::uint8_t number, InterruptHandler handler) { Bus().SetVector(number, handler); }

InterruptGuard::InterruptGuard() : was_enabled_(Bus().SetInterruptFlag(false)) {}
InterruptGuard::~InterruptGuard() { Bus().SetInterruptFlag(was_enabled_); }

}  // namespace pc
