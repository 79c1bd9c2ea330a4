#pragma once
// What a COM port's pins are wired to. The UART model talks to its line only through this
// interface and never sees a file descriptor's settings: a host serial device, a port on another
// host, the built-in loopback plug, or nothing at all. A line is what the machine's one wait
// watches; what takes its input (a UART, the line check's prober) is the wait's intake beside it.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/line/port_state.h"
#include "platform/result.h"
#include "platform/wait/clock.h"
#include "platform/wait/watched.h"

namespace line {

using waiting::Clock;

// Input lines of the modem status register, as the far end drives them.
struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool carrier = false;
  friend bool operator==(const ModemStatus&, const ModemStatus&) = default;
};

// The errors a line's receiver counted since the line was opened, as counters that only grow
// (and wrap at 32 bits): a host device's, what a remote server's line-state notices added up to,
// or the loopback plug's own.
struct LineErrorCounts {
  std::uint32_t frame = 0;
  std::uint32_t parity = 0;
  std::uint32_t overrun = 0;         // the receiver was not emptied in time
  std::uint32_t buffer_overrun = 0;  // the host's buffer was full
  std::uint32_t brk = 0;             // breaks received
  friend bool operator==(const LineErrorCounts&, const LineErrorCounts&) = default;
  // Counts of the same line added up: of one reading and another, or of one connection and
  // the next.
  LineErrorCounts& operator+=(const LineErrorCounts& more) {
    frame += more.frame;
    parity += more.parity;
    overrun += more.overrun;
    buffer_overrun += more.buffer_overrun;
    brk += more.brk;
    return *this;
  }
};

// What a line says of its counts: the counts, or why it has none (a pty counts nothing).
struct LineErrorReading {
  std::optional<LineErrorCounts> counts;
  const char* why = nullptr;  // set where counts is nullopt
};

// What a line has found wrong over the run that its bytes do not show, kept as a value for the
// reports: a remote port given to another client of its server, a server that came back without
// telnet, a server that set another speed than the one asked.
struct LineFault {
  enum class Kind {
    kTakenByAnotherClient,  // silent from then on: the port is left to that client
    kTelnetGone,            // a reconnect met no telnet: silent, and nothing is sent to it
    kOtherSpeed,            // the server set `server_speed` where `asked_speed` was asked
  };
  Kind kind = Kind::kTakenByAnotherClient;
  std::uint32_t asked_speed = 0;
  std::uint32_t server_speed = 0;
  friend bool operator==(const LineFault&, const LineFault&) = default;
};

// What makes a remote line's answers late where a local one has its driver: how long its
// connection took to make, and the network's round trip as TCP measures it.
struct NetworkTimes {
  Clock::duration connect_time{};
  std::optional<Clock::duration> round_trip;
};

class Line : public waiting::Watched {
 public:
  ~Line() override = default;

  // What the port sets on its far port: the whole state, handed over whenever a part of it
  // changes. The line passes on what changed, and keeps the state to give it whole again to a
  // far port that lost it.
  virtual void Apply(const PortState& state) = 0;

  // What the far port shows of itself: its modem inputs as it drives them now, and never as
  // they were before the last change of the outputs. nullopt: not known now, either for good (a
  // pty has no modem lines, nothing is connected: NoModemStatusWhy says why) or only until the
  // far end has shown its inputs after a change of the outputs (ModemStatusOwed).
  virtual std::optional<ModemStatus> ReadModemStatus() = 0;
  // The far end has not yet shown its inputs as they are after the last change of the outputs;
  // until it has (or the line goes down), ReadModemStatus gives nullopt. A far end that gives
  // its inputs at once when asked (a host device, the loopback plug) never owes them.
  virtual bool ModemStatusOwed() const { return false; }
  // Why ReadModemStatus gives nullopt where it is not only owed.
  virtual const char* NoModemStatusWhy() const { return "the line has no modem lines"; }

  // The counts of the errors the line's receiver found so far; a line that cannot tell says why.
  virtual LineErrorReading ReadLineErrors() {
    return {.counts = std::nullopt, .why = "the line counts no errors"};
  }

  // Puts one character on the wire. Never blocks; a line that cannot take it drops it, as a
  // UART's shift register would shift it out into a dead line.
  virtual void Send(std::uint8_t byte) = 0;

  // Moves up to `into.size()` received bytes into `into` without waiting; returns how many.
  // Bytes that do not fit stay in the line for the next call.
  virtual std::size_t Receive(std::span<std::uint8_t> into) = 0;

  // For the machine's one wait: a descriptor that turns readable when input arrives (-1: none),
  // the next moment at which the line wants attention (a retry to reopen an unplugged device, a
  // reconnection), and, where no descriptor shows its input, when that is due (InputDueTime: a
  // byte coming back off the loopback plug).
  int WaitDescriptor() const override { return -1; }
  // The poll() events the wait watches that descriptor for: input, or for a connection on its
  // way, the moment it can be written.
  short WaitEvents() const override { return POLLIN; }
  std::optional<Clock::time_point> NextWakeTime() const override { return std::nullopt; }
  // Called by the wait with what its poll() saw on the descriptor (`revents`: input, a hang-up,
  // an error), or with 0 when it looks at the line without that: the wake time came, or the
  // line's input is being taken in at the end of a wait that did not watch for it. The line is
  // serviced (a hang-up noticed, a reopen tried); its intake takes its input after.
  void Attend(short /*revents*/, Clock::time_point /*now*/) override {}

  // A line still on its way once opened (a remote line connecting) is watched by the start's
  // wait until it is there or refused; every other line is there at once.
  virtual bool Starting() const { return false; }
  // Once no longer starting: there, or the sentence that says why not.
  virtual platform::Status Started() const { return platform::Done{}; }

  // Every fault found since the line was opened, each kind once with its latest details; a
  // fault stays on the list after the line has recovered from it.
  virtual std::vector<LineFault> Faults() const { return {}; }
  // nullopt: not a line over a network.
  virtual std::optional<NetworkTimes> Network() const { return std::nullopt; }
};

}  // namespace line
