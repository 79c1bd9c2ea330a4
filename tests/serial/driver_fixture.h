#pragma once
// The smallest world the driver runs in: a fresh driver as the run-time leaves it at load, an
// empty exit chain, an 8259 mask latch and a vector table holding the machine's own handlers,
// all on a recording bus.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/pc/port_io.h"
#include "tests/serial/fake_bus.h"

namespace serial_test {

// The handlers the vector table holds before the driver hooks anything; each counts its runs,
// which also keeps the linker from folding them into one address.
void MachineIrq3Handler();
void MachineIrq4Handler();
// An exit handler entered before the driver's start-up; it marks the log when it runs.
void EarlierExitHandler();
inline constexpr std::uint16_t kEarlierExitMark = 1;

class DriverTest : public ::testing::Test {
 protected:
  // IRQ0, IRQ2, IRQ5 and IRQ7 masked: bits the driver must leave as they are.
  static constexpr std::uint8_t kBootMask = 0xA5;
  static constexpr std::uint8_t kEmptyReceiveBuffer = 0x00;
  static constexpr std::uint8_t kNoInterruptPending = 0x01;  // identification, bit 0 set
  static constexpr std::uint8_t kTransmitterIdle = 0x60;     // line status THRE and TEMT

  void SetUp() override;
  void TearDown() override;

  // RxBuffer as plain bytes, for comparing whole.
  static std::array<std::uint8_t, 256> BufferContents();
  // Every position := `value`.
  static void FillBuffer(std::uint8_t value);

  FakeBus bus_;
};

}  // namespace serial_test
