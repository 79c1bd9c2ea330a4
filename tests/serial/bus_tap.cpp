#include "tests/serial/bus_tap.h"

namespace serial_test {

std::uint8_t BusTap::In(std::uint16_t port) {
  const std::uint8_t value = machine_.In(port);
  Record(serial_test::In(port, value));
  return value;
}

void BusTap::Out(std::uint16_t port, std::uint8_t value) {
  machine_.Out(port, value);
  Record(serial_test::Out(port, value));
}

pc::InterruptHandler BusTap::GetVector(std::uint8_t number) {
  const pc::InterruptHandler handler = machine_.GetVector(number);
  Record(serial_test::GetVector(number, handler));
  return handler;
}

void BusTap::SetVector(std::uint8_t number, pc::InterruptHandler handler) {
  machine_.SetVector(number, handler);
  Record(serial_test::SetVector(number, handler));
}

bool BusTap::SetInterruptFlag(bool enabled) {
  const bool was = machine_.SetInterruptFlag(enabled);
  Record(serial_test::InterruptFlag(enabled));
  return was;
}

void BusTap::Record(const Access& access) {
  log_.push_back(access);
  if (after_each) after_each(log_.size() - 1);
}

}  // namespace serial_test
