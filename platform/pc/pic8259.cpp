#include "platform/pc/pic8259.h"

#include <bit>

#include "platform/pc/port_io.h"

namespace pc {

namespace {

// Port 0x20 commands are told apart by bits 3 and 4.
constexpr std::uint8_t kIcw1 = 0x10;             // initialisation word 1 (not modelled: BIOS's job)
constexpr std::uint8_t kOcw3 = 0x08;             // read-register select and special mask
constexpr std::uint8_t kOcw2EoiMask = 0xE0;      // OCW2 bits R, SL, EOI
constexpr std::uint8_t kOcw2SpecificEoi = 0x60;  // SL and EOI: end of the level in bits 0..2
constexpr std::uint8_t kOcw2LevelMask = 0x07;
constexpr std::uint8_t kOcw3ReadRegister = 0x02;   // RR: bit 0 picks the register to read
constexpr std::uint8_t kOcw3ReadInService = 0x01;  // RIS: in service rather than requests

constexpr std::uint8_t Bit(int irq) { return static_cast<std::uint8_t>(1U << irq); }

// Every IRQ of priority `irq` or higher (a lower or equal number).
constexpr std::uint8_t AtOrAbove(int irq) { return static_cast<std::uint8_t>(Bit(irq + 1) - 1); }

}  // namespace

std::uint8_t Pic8259::Read(std::uint16_t port) const {
  if (port == kPicMaskPort) return mask_;
  return read_in_service_ ? in_service_ : requests_;
}

void Pic8259::Write(std::uint16_t port, std::uint8_t value) {
  if (port == kPicMaskPort) {
    mask_ = value;
  } else {
    Command(value);
  }
}

void Pic8259::Command(std::uint8_t value) {
  if ((value & kIcw1) != 0) return;
  if ((value & kOcw3) != 0) {
    if ((value & kOcw3ReadRegister) != 0) read_in_service_ = (value & kOcw3ReadInService) != 0;
    return;
  }
  switch (value & kOcw2EoiMask) {
    case kNonSpecificEoi:
      // Clears the highest-priority level in service: the one the handler serves.
      in_service_ &= static_cast<std::uint8_t>(in_service_ - 1);
      break;
    case kOcw2SpecificEoi:
      in_service_ &= static_cast<std::uint8_t>(~Bit(value & kOcw2LevelMask));
      break;
    default:  // rotations and priority commands: the PC never uses them
      break;
  }
}

void Pic8259::SetRequestLines(std::uint8_t levels) {
  const std::uint8_t risen = levels & static_cast<std::uint8_t>(~lines_);
  // A request must stand until it is acknowledged; one whose line falls first is withdrawn.
  requests_ = (requests_ | risen) & levels;
  lines_ = levels;
}

std::optional<int> Pic8259::DeliverableIrq() const {
  const std::uint8_t pending = requests_ & static_cast<std::uint8_t>(~mask_);
  if (pending == 0) return std::nullopt;
  const int irq = std::countr_zero(pending);
  if ((in_service_ & AtOrAbove(irq)) != 0) return std::nullopt;
  return irq;
}

void Pic8259::BeginService(int irq) {
  in_service_ |= Bit(irq);
  requests_ &= static_cast<std::uint8_t>(~Bit(irq));
}

}  // namespace pc
