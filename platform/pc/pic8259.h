#pragma once
// The PC's master 8259 interrupt controller, as far as a DOS program drives it: the mask register,
// end-of-interrupt commands and the in-service register. The controller is programmed by the BIOS
// before any program runs, so the initialisation words are not modelled; what the BIOS chose
// (ICW1 0x11) is: edge-triggered inputs, on which only a rising line asks for an interrupt.

#include <cstdint>
#include <optional>

namespace pc {

class Pic8259 {
 public:
  // What a PC BIOS leaves: the timer, keyboard, cascade and floppy lines open, and the serial,
  // parallel and spare lines (IRQ3, 4, 5 and 7) masked until a driver asks for them.
  static constexpr std::uint8_t kPowerOnMask = 0xB8;

  // Port 0x20 reads the request or the in-service register (as the last OCW3 chose, request at
  // power-on); port 0x21 reads the mask.
  std::uint8_t Read(std::uint16_t port) const;
  // Port 0x20 takes OCW2 (end of interrupt) and OCW3 (register select); port 0x21 sets the mask.
  void Write(std::uint16_t port, std::uint8_t value);

  // The eight input lines as the devices drive them now: bit n is the level of IRQ n. A line
  // that rises makes a request; it stands while the line stays high, until the processor
  // acknowledges it. A line that stays high after that asks for nothing more until it has
  // fallen and risen again.
  void SetRequestLines(std::uint8_t levels);

  // The IRQ the processor would be interrupted with: the highest-priority unmasked request, if no
  // request of equal or higher priority is in service.
  std::optional<int> DeliverableIrq() const;
  // The processor's acknowledge: `irq` goes in service until its end of interrupt.
  void BeginService(int irq);

  std::uint8_t InService() const { return in_service_; }

 private:
  void Command(std::uint8_t value);

  std::uint8_t mask_ = kPowerOnMask;
  std::uint8_t lines_ = 0;     // the input levels as last seen
  std::uint8_t requests_ = 0;  // risen and not yet acknowledged: the request register
  std::uint8_t in_service_ = 0;
  bool read_in_service_ = false;  // OCW3's choice for reads of port 0x20
};

}  // namespace pc
