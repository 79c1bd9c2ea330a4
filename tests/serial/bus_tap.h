#pragma once
// A bus between the code under test and the emulated PC: every access is passed on to the
// machine and recorded in the order the machine runs it (an interrupt delivered on entry to an
// access is recorded before that access), and a hook runs after each one, where a test makes
// the world move at an exact point of the code's I/O.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/port_io.h"
#include "tests/serial/fake_bus.h"

namespace serial_test {

class BusTap final : public pc::PortIo {
 public:
  explicit BusTap(pc::PortIo& machine) : machine_(machine) {}

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  pc::InterruptHandler GetVector(std::uint8_t number) override;
  void SetVector(std::uint8_t number, pc::InterruptHandler handler) override;
  bool SetInterruptFlag(bool enabled) override;

  // Puts a mark in the log, so code outside the bus can show when it ran.
  void Note(std::uint16_t id) { Record(Mark(id)); }
  const std::vector<Access>& Log() const { return log_; }

  // Runs after each access is recorded, with its index in the log.
  std::function<void(std::size_t)> after_each;

 private:
  void Record(const Access& access);

  pc::PortIo& machine_;
  std::vector<Access> log_;
};

}  // namespace serial_test
