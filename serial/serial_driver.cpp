#include "serial/serial_driver.h"

#include <cassert>
#include <cmath>

#include "platform/dos/exit_chain.h"
#include "platform/pc/port_io.h"

namespace serial {

namespace {

// UART registers by offset from the port's base address (8250/16450/16550 set).
constexpr std::uint16_t kRbr = 0;  // receive buffer (read)
constexpr std::uint16_t kThr = 0;  // transmit holding (write)
constexpr std::uint16_t kDll = 0;  // divisor latch low byte, while DLAB is set
constexpr std::uint16_t kIer = 1;  // interrupt enable
constexpr std::uint16_t kDlm = 1;  // divisor latch high byte, while DLAB is set
constexpr std::uint16_t kIir = 2;  // interrupt identification (read)
constexpr std::uint16_t kFcr = 2;  // FIFO control (write)
constexpr std::uint16_t kLcr = 3;  // line control
constexpr std::uint16_t kMcr = 4;  // modem control
constexpr std::uint16_t kLsr = 5;  // line status

constexpr std::uint8_t kLcrDlab = 0x80;          // divisor latch access
constexpr std::uint8_t kLcr5DataBits = 0x00;     // word length, bits 0-1: 5 data bits
constexpr std::uint8_t kLcr6DataBits = 0x01;     // 6 data bits
constexpr std::uint8_t kLcr7DataBits = 0x02;     // 7 data bits
constexpr std::uint8_t kLcr8DataBits = 0x03;     // 8 data bits
constexpr std::uint8_t kLcrTwoStopBits = 0x04;   // 1.5 with 5 data bits
constexpr std::uint8_t kLcrOddParity = 0x08;     // parity enable
constexpr std::uint8_t kLcrEvenParity = 0x18;    // parity enable + even select
constexpr std::uint8_t kIerReceivedData = 0x01;  // received data available (and FIFO time-out)
constexpr std::uint8_t kMcrDtr = 0x01;           // data terminal ready
constexpr std::uint8_t kMcrRts = 0x02;           // request to send
constexpr std::uint8_t kMcrOut2 = 0x08;          // gates the UART's interrupt onto the IRQ line
constexpr std::uint8_t kIirReceive = 0x04;       // received data or character time-out
constexpr std::uint8_t kLsrDataReady = 0x01;     // a received byte is waiting
constexpr std::uint8_t kLsrThre = 0x20;          // transmit holding register empty
constexpr std::uint8_t kFcrOffAndReset = 0x06;   // FIFOs off, both FIFOs cleared
constexpr std::uint8_t kFcrEnable = 0x01;        // FIFOs on; trigger level in bits 6-7

// IRQ3 (COM2, COM4) and IRQ4 (COM1, COM3) in the 8259's mask register. Both are handled together
// whichever port is opened.
constexpr std::uint8_t kIrq3And4 = 0x18;

constexpr std::uint8_t kCom1Vector = pc::kFirstIrqVector + 4;        // IRQ4, 0x0C
constexpr std::uint8_t kOtherPortsVector = pc::kFirstIrqVector + 3;  // IRQ3, 0x0B

// The UART divides its 1.8432 MHz clock by 16 before the divisor latch.
constexpr double kUartClock = 115200.0;
constexpr double kDivisorModulus = 65536.0;  // the latch holds 16 bits

// A 16550's receive FIFO holds 16 bytes: this many reads leave nothing stale in it.
constexpr int kStaleReads = 16;

// The line parameters are a text of at most this many characters; only the first three count.
constexpr std::size_t kLineParametersMax = 12;

constexpr std::int16_t kLastRxPosition = kRxBufferSize - 1;

// Indexed by port number 1 to 4 through BaseOf.
constexpr std::array<std::uint16_t, 4> PortBases{0x3F8, 0x2F8, 0x3E8, 0x2E8};

}  // namespace

// The driver's variables, all zero at load: the two the main loop shares (serial_driver.h), then
// the driver's own.
volatile std::int16_t RxCount = 0;
std::array<volatile std::uint8_t, kRxBufferSize> RxBuffer{};

namespace driver_state {

std::uint16_t PortBase = 0;
std::uint8_t PortVector = 0;  // 0 until OpenPort hooks a vector
pc::InterruptHandler SavedVector = nullptr;
dos::ExitHandler SavedExitHandler = nullptr;

}  // namespace driver_state

namespace {

using namespace driver_state;

std::uint16_t BaseOf(std::uint8_t port) {
  assert(port >= 1 && port <= 4 && "ports are 1 to 4");
  return PortBases[port - 1];
}

std::uint8_t ReadRegister(std::uint16_t base, std::uint16_t offset) {
  return pc::In(static_cast<std::uint16_t>(base + offset));
}

void WriteRegister(std::uint16_t base, std::uint16_t offset, std::uint8_t value) {
  pc::Out(static_cast<std::uint16_t>(base + offset), value);
}

// Reads the receive buffer until even a full FIFO is empty, discarding what it held.
void DiscardReceived(std::uint16_t base) {
  for (int i = 0; i < kStaleReads; ++i) {
    ReadRegister(base, kRbr);
  }
}

// 115200 / speed rounded to the nearest integer, halfway cases away from zero (std::round), of
// which the latch takes the low 16 bits. fmod keeps that exact for any quotient a double holds.
std::uint16_t DivisorFor(double bits_per_second) {
  assert(bits_per_second > 0.0 && "the speed is above zero");
  const double quotient = std::round(kUartClock / bits_per_second);
  return static_cast<std::uint16_t>(std::fmod(quotient, kDivisorModulus));
}

// Beyond a short text's end reads as a character no table names.
char CharAt(std::string_view text, std::size_t index) {
  return index < text.size() ? text[index] : '\0';
}

std::uint8_t DataBitsValue(char c) {
  switch (c) {
    case '5':
      return kLcr5DataBits;
    case '6':
      return kLcr6DataBits;
    case '7':
      return kLcr7DataBits;
    default:
      return kLcr8DataBits;
  }
}

std::uint8_t ParityValue(char c) {
  switch (c) {
    case 'o':
    case 'O':
      return kLcrOddParity;
    case 'e':
    case 'E':
      return kLcrEvenParity;
    default:
      return 0;
  }
}

std::uint8_t StopBitsValue(char c) { return c == '2' ? kLcrTwoStopBits : 0; }

// "8n1" gives 0x03. Characters the tables do not name fall to 8 data bits, no parity, one stop.
std::uint8_t LineControlFor(std::string_view line_parameters) {
  const std::string_view text = line_parameters.substr(0, kLineParametersMax);
  return DataBitsValue(CharAt(text, 0)) | ParityValue(CharAt(text, 1)) |
         StopBitsValue(CharAt(text, 2));
}

// Stores one received byte at RxCount and advances it, wrapping 255 to 0. The count is read once
// and stored once, so the main loop never sees it outside 0 to 255.
void StoreReceived(std::uint8_t byte) {
  const std::int16_t position = RxCount;
  // The low 8 bits are the position itself whenever RxCount holds to 0..255, as the main loop's
  // only store (0) keeps it; they also keep any other value inside the buffer.
  RxBuffer[static_cast<std::uint8_t>(position)] = byte;
  const std::int16_t next = static_cast<std::int16_t>(position + 1);
  RxCount = next > kLastRxPosition ? std::int16_t{0} : next;
}

}  // namespace

void DriverStartUp() {
  RxCount = 0;
  SavedExitHandler = dos::ExitChainHead();
  dos::ExitChainHead() = PortExitHandler;
}

namespace {

// The two interrupt-controller steps of OpenPort: set or clear the mask bits of IRQ3 and IRQ4.
void MaskPortIrqs() {
  pc::Out(pc::kPicMaskPort, static_cast<std::uint8_t>(pc::In(pc::kPicMaskPort) | kIrq3And4));
}

void UnmaskPortIrqs() {
  pc::Out(pc::kPicMaskPort, static_cast<std::uint8_t>(pc::In(pc::kPicMaskPort) & ~kIrq3And4));
}

}  // namespace

void OpenPort(std::uint8_t port, double bits_per_second, std::string_view line_parameters) {
  // Masked at the controller, so no interrupt finds the UART half programmed or PortBase unset.
  MaskPortIrqs();
  PortBase = BaseOf(port);
  const std::uint16_t divisor = DivisorFor(bits_per_second);
  WriteRegister(PortBase, kLcr, kLcrDlab);
  WriteRegister(PortBase, kDll, static_cast<std::uint8_t>(divisor & 0xFF));
  WriteRegister(PortBase, kDlm, static_cast<std::uint8_t>(divisor >> 8));
  // Below 0x80, so this also turns DLAB off again.
  WriteRegister(PortBase, kLcr, LineControlFor(line_parameters));
  WriteRegister(PortBase, kIer, kIerReceivedData);
  WriteRegister(PortBase, kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  DiscardReceived(PortBase);
  PortVector = port == 1 ? kCom1Vector : kOtherPortsVector;
  SavedVector = pc::GetVector(PortVector);
  pc::SetVector(PortVector, PortInterrupt);
  UnmaskPortIrqs();
}

void SetFifo(std::uint8_t port, std::uint8_t level) {
  // Level 1 to 4 and every fourth above: (level - 1) modulo 4 lands in the trigger bits 6-7.
  const std::uint8_t control =
      level == 0 ? kFcrOffAndReset : static_cast<std::uint8_t>((level - 1) * 64 + kFcrEnable);
  WriteRegister(BaseOf(port), kFcr, control);
}

void PortInterrupt() {
  if ((ReadRegister(PortBase, kIir) & kIirReceive) != 0) {
    // The cause says a byte is there, so the first is read without asking the line status. The
    // drain has no bound: the UART holds only what it has received (16 bytes at the most), and a
    // byte takes far longer on the line than one read takes here, so data ready clears.
    do {
      StoreReceived(ReadRegister(PortBase, kRbr));
    } while ((ReadRegister(PortBase, kLsr) & kLsrDataReady) != 0);
  }
  // Whatever the cause, the controller must be freed for the next interrupt.
  pc::Out(pc::kPicCommandPort, pc::kNonSpecificEoi);
}

void SendByte(std::uint8_t byte) {
  // No bound and no pause: a UART always shifts its byte out and sets THRE again within one
  // character time, whatever the line does, so the wait ends.
  while ((ReadRegister(PortBase, kLsr) & kLsrThre) == 0) {
  }
  WriteRegister(PortBase, kThr, byte);
}

void PortExitHandler() {
  // Before OpenPort nothing is hooked and no UART is known: only the chain is given back.
  if (PortVector != 0) {
    DiscardReceived(PortBase);
    pc::SetVector(PortVector, SavedVector);
  }
  dos::ExitChainHead() = SavedExitHandler;
}

void ResetDriverStateForTesting() {
  RxCount = 0;
  PortBase = 0;
  for (volatile std::uint8_t& position : RxBuffer) {
    position = 0;
  }
  PortVector = 0;
  SavedVector = nullptr;
  SavedExitHandler = nullptr;
}

}  // namespace serial
