#pragma once
// The PC as a program sees it: single-byte I/O ports, the interrupt vector table and the
// processor's interrupt flag. The driver reaches hardware only through these calls, so a test
// can put a recording bus underneath and the real machine can put the emulated PC there.

#include <cstdint>

namespace pc {

// An interrupt service routine or exit handler: a plain function, as the vector table holds it.
using InterruptHandler = void (*)();

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  virtual InterruptHandler GetVector(std::uint8_t number) = 0;
  virtual void SetVector(std::uint8_t number, InterruptHandler handler) = 0;
  // Sets the processor's interrupt flag and returns what it was.
  virtual bool SetInterruptFlag(bool enabled) = 0;
};

// The bus the program runs against; set once before the program runs.
void UsePortIo(PortIo& io);

std::uint8_t In(std::uint16_t port);
void Out(std::uint16_t port, std::uint8_t value);
InterruptHandler GetVector(std::uint8_t number);
void SetVector(std::uint8_t number, InterruptHandler handler);

// Holds maskable interrupts off for the guard's lifetime, then puts the flag back as it was.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  bool was_enabled_;
};

// The 8259's ports and commands the program and the machine share.
inline constexpr std::uint16_t kPicCommandPort = 0x20;  // end-of-interrupt commands
inline constexpr std::uint16_t kPicMaskPort = 0x21;     // bit n set masks IRQ n
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;
inline constexpr std::uint8_t kFirstIrqVector = 0x08;  // IRQ n arrives on vector 0x08 + n

}  // namespace pc
