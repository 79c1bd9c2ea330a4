#pragma once
// The emulated PC the program runs on: the I/O bus with the master 8259 and four COM ports, the
// interrupt vector table and the processor's interrupt flag. A pending interrupt is delivered at
// the machine's instruction boundaries: on entry to every bus call, and wherever the platform
// calls DeliverPendingInterrupt (its wait and its key test).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/line/line.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/port_io.h"
#include "platform/pc/uart16550.h"

namespace pc {

inline constexpr int kComPorts = 4;

class PcMachine final : public PortIo {
 public:
  // The lines wired to COM1..COM4; an empty entry is a port with nothing plugged in. `now` is
  // the clock the UARTs pace their receivers by.
  explicit PcMachine(std::array<std::unique_ptr<line::Line>, kComPorts> lines,
                     std::function<line::Clock::time_point()> now = line::Clock::now);
  PcMachine(const PcMachine&) = delete;
  PcMachine& operator=(const PcMachine&) = delete;

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  InterruptHandler GetVector(std::uint8_t number) override;
  void SetVector(std::uint8_t number, InterruptHandler handler) override;
  bool SetInterruptFlag(bool enabled) override;

  // An instruction boundary: if the interrupt flag is set and the controller has a deliverable
  // IRQ, that IRQ goes in service and its handler runs with the flag cleared, as the processor
  // would run it. At most one handler per call.
  void DeliverPendingInterrupt();

  // COM `com` (1..4) and what is plugged into it; std::out_of_range for any other number.
  line::Line& ComLine(int com);
  // Input may be waiting on that line: the UART takes what fits, at the line's pace. The
  // interrupt it raises is delivered at the next boundary.
  void PullLine(int com);
  // Whether COM port `com` wants input from its line now: its receive FIFO has room, and the
  // line's speed could have carried what the UART hands over at a time since it last took any.
  // While it does not, watching the line's descriptor would only spin on input that must wait.
  bool WantsInput(int com) const;
  // While COM port `com` wants nothing only because its line could not have carried that much
  // yet: the moment it could, for the wait to wake at. nullopt while the port wants input, and
  // while only the program's reads of a full FIFO can make room.
  std::optional<line::Clock::time_point> NextInputTime(int com) const;
  // How long input may wait in COM port `com`'s line unseen: the time its UART's receive FIFO
  // takes to fill at the line's speed (16 character times with FIFOs on, 16.7 ms at 9600 8N1).
  line::Clock::duration InputPatience(int com) const;

  // What the machine's wait watches COM port `com`'s line for: the poll() events the line asks
  // for, less input while the UART takes none (no room, or its speed could not have carried
  // more yet: the bytes wait in the line, and watching a descriptor that stays readable would
  // spin). 0: nothing to watch now.
  short WatchedEvents(int com) const;
  // The next moment COM port `com` wants the wait's attention whatever its descriptor shows:
  // the line's own (a byte due on the loopback plug, a reopen to try) or NextInputTime; none
  // while nothing can come from the line.
  std::optional<line::Clock::time_point> NextWakeTime(int com) const;
  // The line's descriptor showed `revents`, or (with 0) its wake time came or its input is
  // taken in without having been watched for: the line is serviced (a hang-up noticed, a reopen
  // tried), then the UART takes what arrived.
  void ServiceLine(int com, short revents);

 private:
  Uart16550* UartAt(std::uint16_t port);
  void SampleInterruptLines();

  std::array<std::unique_ptr<line::Line>, kComPorts> lines_;
  std::array<Uart16550, kComPorts> coms_;
  Pic8259 pic_;
  std::array<InterruptHandler, 256> vectors_{};
  bool interrupt_flag_ = true;
};

}  // namespace pc
