#include "tests/serial/driver_fixture.h"

#include "platform/dos/exit_chain.h"
#include "serial/serial_driver.h"

namespace serial_test {

namespace {
FakeBus* active_bus = nullptr;
int irq3_runs = 0;
int irq4_runs = 0;
constexpr std::array<std::uint16_t, 4> kBases{0x3F8, 0x2F8, 0x3E8, 0x2E8};
}  // namespace

void MachineIrq3Handler() { ++irq3_runs; }
void MachineIrq4Handler() { ++irq4_runs; }
void EarlierExitHandler() { active_bus->Note(kEarlierExitMark); }

void DriverTest::SetUp() {
  serial::ResetDriverStateForTesting();
  dos::ExitChainHead() = nullptr;
  bus_.SetLatch(pc::kPicMaskPort, kBootMask);
  bus_.PresetVector(0x0B, MachineIrq3Handler);
  bus_.PresetVector(0x0C, MachineIrq4Handler);
  for (const std::uint16_t base : kBases) {
    bus_.SetIdle(base + 0, kEmptyReceiveBuffer);
    bus_.SetIdle(base + 2, kNoInterruptPending);
    bus_.SetIdle(base + 5, kTransmitterIdle);
  }
  pc::UsePortIo(bus_);
  active_bus = &bus_;
}

void DriverTest::TearDown() {
  dos::ExitChainHead() = nullptr;
  active_bus = nullptr;
}

std::array<std::uint8_t, 256> DriverTest::BufferContents() {
  std::array<std::uint8_t, 256> contents{};
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = serial::RxBuffer[i];
  return contents;
}

void DriverTest::FillBuffer(std::uint8_t value) {
  for (volatile std::uint8_t& position : serial::RxBuffer) position = value;
}

}  // namespace serial_test
