#include "platform/line/loopback_plug.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace line {

namespace {

std::uint8_t DataMask(const LineSettings& settings) {
  return static_cast<std::uint8_t>((1u << settings.data_bits) - 1);
}

// The parity bit a sender puts after `data`.
bool ParityBit(std::uint8_t data, Parity parity) {
  const bool odd_ones = (std::popcount(data) & 1) != 0;
  switch (parity) {
    case Parity::kNone:
    case Parity::kEven:
      return odd_ones;
    case Parity::kOdd:
      return !odd_ones;
    case Parity::kMark:
      return true;
    case Parity::kSpace:
      return false;
  }
  return false;
}

}  // namespace

std::optional<BrokenCharacter> CharacterOfSpace(Clock::duration held,
                                                const LineSettings& settings) {
  // How many bit times the wire stayed at space; each bit is read in its middle.
  const double spaced = std::chrono::duration<double>(held).count() * settings.bits_per_second;
  const auto reads_space = [spaced](int bit) { return bit + 0.5 < spaced; };
  // The whole character by the same measure as the wire's own times.
  if (held >= CharacterTime(settings)) return BrokenCharacter{.byte = 0, .errors = {.brk = 1}};
  if (!reads_space(0)) return std::nullopt;
  BrokenCharacter character;
  for (int bit = 0; bit < settings.data_bits; ++bit) {
    if (!reads_space(1 + bit)) character.byte |= static_cast<std::uint8_t>(1u << bit);
  }
  int next = 1 + settings.data_bits;
  if (settings.parity != Parity::kNone) {
    if (ParityBit(character.byte, settings.parity) != !reads_space(next)) {
      character.errors.parity = 1;
    }
    ++next;
  }
  if (reads_space(next)) character.errors.frame = 1;
  return character;
}

LoopbackPlug::LoopbackPlug(Clock clock)
    : clock_(std::move(clock)), character_time_(CharacterTime(LineSettings{})) {}

void LoopbackPlug::Apply(const PortState& state) {
  const PortChanges changes = ChangesOf(state_, state);
  state_ = state;
  character_time_ = CharacterTime(state.settings);
  if (!changes.break_state) return;
  const Clock::time_point now = clock_.Now();
  if (state.break_on) {
    StartBreak(now);
  } else {
    EndBreak(now);
  }
}

// The break's character goes on the wire at once, as if the break were to be held for all of
// it; a break that ends sooner makes of it what the receiver saw.
void LoopbackPlug::StartBreak(Clock::time_point now) {
  const Clock::time_point start = std::max(now, wire_free_);
  break_ = Break{
      .start = start, .due = start + character_time_, .queued = wire_.size() < kBytesInFlight};
  if (break_->queued) wire_.push_back({.byte = 0, .due = break_->due, .errors = {.brk = 1}});
}

void LoopbackPlug::EndBreak(Clock::time_point now) {
  if (!break_) return;
  const Break ended = *std::exchange(break_, std::nullopt);
  wire_free_ = std::max(wire_free_, now);
  if (!ended.queued || now >= ended.due) return;
  // Not arrived yet, so neither handed over nor counted; and what is sent during a break never
  // goes on the wire, so it is still the last there.
  const auto seen = CharacterOfSpace(now - ended.start, state_.settings);
  if (!seen) {
    wire_.pop_back();
    return;
  }
  wire_.back().byte = seen->byte;
  wire_.back().errors = seen->errors;
}

std::optional<ModemStatus> LoopbackPlug::ReadModemStatus() {
  const ModemControl outputs = state_.modem_control.value_or(ModemControl{});
  return ModemStatus{.cts = outputs.rts, .dsr = outputs.dtr, .ring = false, .carrier = outputs.dtr};
}

LineErrorReading LoopbackPlug::ReadLineErrors() {
  CountArrived(clock_.Now());
  return {.counts = counts_};
}

void LoopbackPlug::Send(std::uint8_t byte) {
  // The character takes its time on the wire whether or not anything receives it.
  wire_free_ = std::max(clock_.Now(), wire_free_) + character_time_;
  if (state_.break_on || wire_.size() >= kBytesInFlight) return;
  wire_.push_back({.byte = static_cast<std::uint8_t>(byte & DataMask(state_.settings)),
                   .due = wire_free_,
                   .errors = {}});
}

std::size_t LoopbackPlug::Receive(std::span<std::uint8_t> into) {
  const Clock::time_point now = clock_.Now();
  CountArrived(now);
  std::size_t count = 0;
  while (count < into.size() && !wire_.empty() && wire_.front().due <= now) {
    into[count++] = wire_.front().byte;
    wire_.pop_front();
    --counted_;
  }
  return count;
}

void LoopbackPlug::CountArrived(Clock::time_point now) {
  while (counted_ < wire_.size() && wire_[counted_].due <= now) {
    counts_ += wire_[counted_].errors;
    ++counted_;
  }
}

std::optional<Clock::time_point> LoopbackPlug::InputDueTime() const {
  if (wire_.empty()) return std::nullopt;
  return wire_.front().due;
}

}  // namespace line
