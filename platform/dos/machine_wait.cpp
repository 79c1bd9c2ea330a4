#include "platform/dos/machine_wait.h"

#include <algorithm>

namespace dos {

int ComPortWatch::WaitDescriptor() const { return machine_.ComLine(com_).WaitDescriptor(); }

short ComPortWatch::WaitEvents() const { return machine_.WatchedEvents(com_); }

std::optional<WaitClock::time_point> ComPortWatch::NextWakeTime() const {
  const line::Line& wire = machine_.ComLine(com_);
  const auto line_wake = wire.NextWakeTime();
  // Nothing can come from a line with neither (nothing plugged in, a device gone for good).
  if (!line_wake && wire.WaitDescriptor() < 0) return std::nullopt;
  // A UART held back by its line's speed is not watched for input; it is due to look again.
  const auto input_time = machine_.NextInputTime(com_);
  if (!line_wake) return input_time;
  if (!input_time) return line_wake;
  return std::min(*line_wake, *input_time);
}

std::optional<WaitClock::duration> ComPortWatch::InputPatience() const {
  return machine_.InputPatience(com_);
}

// The UART takes whatever the line holds, whichever event showed it.
void ComPortWatch::Attend(short revents, WaitClock::time_point /*now*/) {
  machine_.ServiceLine(com_, revents);
}

MachineWait::MachineWait(pc::PcMachine& machine, SignalPipe& signals)
    : ports_{ComPortWatch(machine, 1), ComPortWatch(machine, 2), ComPortWatch(machine, 3),
             ComPortWatch(machine, 4)},
      wait_(signals, [&machine] { machine.DeliverPendingInterrupt(); }) {
  for (ComPortWatch& port : ports_) wait_.Watch(port);
}

}  // namespace dos
