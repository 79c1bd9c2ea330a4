#pragma once
// The loopback plug: a connector that wires the port's transmit pin to its receive pin. Every
// byte sent comes back after its wire time at the set speed and framing, with no more data bits
// than the framing has; bytes sent back to back follow one another on the wire. The modem lines
// are looped the way such plugs are wired: RTS drives CTS, DTR drives DSR and carrier detect;
// ring stays off.
//
// A break comes back as a receiving UART sees it: the wire held at space from its start bit on.
// Held for a whole character's time (start, data, parity and stop bits) it is one null
// character, received when that time has passed and counted as a break. A shorter one is a
// character whose bits that fell within it read as space and the rest as mark: a framing error
// when it covers the first stop bit, a parity error when its parity bit reads wrong, and
// nothing at all when it is over before the middle of the start bit. The plug's receiver counts
// nothing else: what goes out at one framing comes back at the same.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/line/line.h"

namespace line {

class LoopbackPlug final : public Line {
 public:
  // Bytes on their way back, at most; more would mean the UART is not reading, and a receiver
  // that is not read loses what comes in. About a second of wire time at 38400.
  static constexpr std::size_t kBytesInFlight = 4096;

  explicit LoopbackPlug(Clock clock = {});

  // Bytes already on the wire keep the time they were sent with. A break starts once the wire
  // is free, as a host driver lets its output drain first; while it holds the wire at space,
  // what is sent never reaches the other end but takes its time all the same.
  void Apply(const PortState& state) override;
  std::optional<ModemStatus> ReadModemStatus() override;
  LineErrorReading ReadLineErrors() override;
  void Send(std::uint8_t byte) override;
  // Only the bytes whose last stop bit has passed.
  std::size_t Receive(std::span<std::uint8_t> into) override;
  // When the next byte has come back; nullopt when none is on its way.
  std::optional<Clock::time_point> InputDueTime() const override;

 private:
  struct InFlight {
    std::uint8_t byte;
    Clock::time_point due;
    LineErrorCounts errors;  // what the receiver counts when the byte arrives
  };
  // A break holding the wire: when it started, when its character arrives, and whether that
  // is on the wire (a receiver that is not read loses it like any other byte).
  struct Break {
    Clock::time_point start;
    Clock::time_point due;
    bool queued;
  };

  void StartBreak(Clock::time_point now);
  void EndBreak(Clock::time_point now);
  // Counts the errors of the bytes that have arrived by `now`, once each.
  void CountArrived(Clock::time_point now);

  Clock clock_;
  Clock::duration character_time_;
  std::deque<InFlight> wire_;
  std::size_t counted_ = 0;        // bytes at the front of wire_ whose errors are counted
  Clock::time_point wire_free_{};  // when the last character sent has left the wire
  std::optional<Break> break_;     // while one holds the wire
  LineErrorCounts counts_;
  PortState state_;
};

// What a receiving UART makes of the wire held at space for `held` from the start of a
// character framed by `settings`, its bits after that at mark: the character and its errors;
// nullopt when the receiver never saw a start bit. Held for the whole character or longer,
// it is a null character counted as a break alone, as the UART reports it.
struct BrokenCharacter {
  std::uint8_t byte = 0;
  LineErrorCounts errors;
  friend bool operator==(const BrokenCharacter&, const BrokenCharacter&) = default;
};
std::optional<BrokenCharacter> CharacterOfSpace(Clock::duration held, const LineSettings& settings);

}  // namespace line
