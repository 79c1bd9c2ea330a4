#pragma once
// How fast a UART's receiver takes bytes from its line: no faster than the line's speed could
// have carried them. Each byte costs one character time, and an idle line banks at most a
// FIFO's worth, as a real receiver can have gathered no more than that while nobody looked. A
// host line (a pty, a network) delivers far faster than any serial line; without this pace a
// flood would be taken as fast as it comes and cost the program as much.

#include <cstddef>
#include <optional>

#include "platform/line/line.h"

namespace pc {

class ReceivePace {
 public:
  using Clock = line::Clock;

  // A pace that starts idle: the whole bank is there.
  ReceivePace(Clock::duration character_time, std::size_t bank);

  // Bytes already on their way keep their time; the next ones take the new one.
  void SetCharacterTime(Clock::duration character_time) { character_time_ = character_time; }
  Clock::duration CharacterTime() const { return character_time_; }

  // How many bytes the line could have carried by `now` beyond those taken, at most the bank.
  std::size_t Allowed(Clock::time_point now) const;
  // `count` bytes were taken at `now`.
  void Take(std::size_t count, Clock::time_point now);
  // While fewer than `count` bytes are allowed at `now`: the moment `count` will be.
  std::optional<Clock::time_point> TimeAllowing(std::size_t count, Clock::time_point now) const;

 private:
  // The earliest moment the carried bytes can be counted from: an idle spell banks no more.
  Clock::time_point BankStart(Clock::time_point now) const;

  Clock::duration character_time_;
  std::size_t bank_;
  // When the line would have finished carrying every byte taken so far; none taken yet: idle
  // since ever.
  std::optional<Clock::time_point> carried_until_;
};

}  // namespace pc
