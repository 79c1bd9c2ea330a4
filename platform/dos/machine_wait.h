#pragma once
// The PC under the machine's one wait: each COM port watched through its line, and the
// machine's pending interrupt delivered at every boundary of the wait.

#include <array>
#include <optional>

#include "platform/dos/wait.h"
#include "platform/dos/watched.h"
#include "platform/pc/pc_machine.h"

namespace dos {

class SignalPipe;

// One COM port as the wait sees it: its line's descriptor and the port's wake time (the line's
// own, or the moment the UART takes input again after its line's speed held it back), and the
// machine's one call when either comes (the line serviced, then the UART takes what arrived).
// Its input may wait as long as the UART's FIFO takes to fill: nothing the program sees changes
// if the line is taken in later within that time.
class ComPortWatch final : public Watched {
 public:
  ComPortWatch(pc::PcMachine& machine, int com) : machine_(machine), com_(com) {}

  int WaitDescriptor() const override;
  short WaitEvents() const override;
  std::optional<WaitClock::time_point> NextWakeTime() const override;
  std::optional<WaitClock::duration> InputPatience() const override;
  void Attend(short revents, WaitClock::time_point now) override;

 private:
  pc::PcMachine& machine_;
  int com_;
};

class MachineWait {
 public:
  MachineWait(pc::PcMachine& machine, SignalPipe& signals);
  MachineWait(const MachineWait&) = delete;
  MachineWait& operator=(const MachineWait&) = delete;

  Wait& Get() { return wait_; }

 private:
  std::array<ComPortWatch, pc::kComPorts> ports_;
  Wait wait_;
};

}  // namespace dos
