#pragma once
// The serial line driver: works one UART of the PC's COM ports and the master 8259. It programs
// the port, stores every received byte in a 256-byte ring buffer from the port's interrupt,
// sends single bytes by polling, and gives the interrupt vector back when the program ends.
// All hardware is reached through pc::In, pc::Out, pc::GetVector and pc::SetVector.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace serial {

inline constexpr std::size_t kRxBufferSize = 256;

// Shared with the main loop, which sets RxCount and position 0 of RxBuffer to 0 before each probe
// and reads them after its wait; PortInterrupt writes both.
//
// Why volatile: the program is written against an interrupt that may come between any two of
// its statements, and under that contract only volatile keeps the compiler from serving a read
// from a value it loaded before the interrupt stored a new one. On this platform the interrupt
// is delivered inside platform calls (pc::In, pc::Out, the console's wait), and the compiler
// already has to reload a global after such a call because the call really does run the
// handler, so the qualifier costs nothing here; it keeps the code right on either kind of
// machine. std::array has no volatile operator[], so the qualifier goes on the elements.
// (RxBuffer.fill(0) does not compile on volatile elements; assign the positions instead.)

// Where PortInterrupt stores the next byte, which is also the count of bytes stored since it was
// last set to 0, modulo 256. Always 0 to 255.
extern volatile std::int16_t RxCount;
// The receive ring buffer. Only PortInterrupt writes it within the driver; never cleared here.
extern std::array<volatile std::uint8_t, kRxBufferSize> RxBuffer;

// Runs once before the program's main body: RxCount := 0, and PortExitHandler goes to the head of
// the exit chain, keeping the head it replaces.
void DriverStartUp();

// Programs port 1 to 4 (COM1..COM4) for `bits_per_second` (above zero) and the framing named by
// the first three characters of `line_parameters` ("8n1": 8 data bits, no parity, one stop bit),
// enables only the received-data interrupt, raises DTR, RTS and OUT2, and hooks the port's
// interrupt to PortInterrupt. IRQ3 and IRQ4 are masked meanwhile and both unmasked at the end.
void OpenPort(std::uint8_t port, double bits_per_second, std::string_view line_parameters);

// Writes the FIFO control register of port 1 to 4: level 0 turns the FIFOs off, any other level
// turns them on with the receive trigger chosen by (level - 1) modulo 4.
void SetFifo(std::uint8_t port, std::uint8_t level);

// The interrupt service routine of the opened port. Runs with interrupts held off.
void PortInterrupt();

// Waits for the transmit holding register to empty, then writes `byte` to it. Needs OpenPort.
void SendByte(std::uint8_t byte);

// Called only by the exit chain: gives back the vector OpenPort hooked and the chain's head.
void PortExitHandler();

// Tests only: puts every driver variable back to zero, as the run-time leaves them at load, so
// each test starts from a program that has not run yet.
void ResetDriverStateForTesting();

}  // namespace serial
