#pragma once
// A line the test scripts: it records what the UART tells it and hands out queued input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "platform/line/line.h"

namespace pc::testing {

class FakeLine final : public line::Line {
 public:
  // Every state the UART hands over, and each part of it as it changed.
  void Apply(const line::PortState& state) override {
    const line::PortChanges changes =
        line::ChangesOf(applied.empty() ? line::PortState{} : applied.back(), state);
    applied.push_back(state);
    if (changes.settings) configured.push_back(state.settings);
    if (changes.break_state) breaks.push_back(state.break_on);
    if (changes.modem_control)
      modem_control.emplace_back(state.modem_control->dtr, state.modem_control->rts);
  }
  std::optional<line::ModemStatus> ReadModemStatus() override { return status; }
  bool ModemStatusOwed() const override { return status_owed; }
  void Send(std::uint8_t byte) override { sent.push_back(byte); }

  std::size_t Receive(std::span<std::uint8_t> into) override {
    offered.push_back(into.size());
    const std::size_t n = std::min(into.size(), incoming.size());
    std::copy_n(incoming.begin(), n, into.begin());
    incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

  int WaitDescriptor() const override { return descriptor; }
  short WaitEvents() const override { return events; }
  std::optional<line::Clock::time_point> InputDueTime() const override { return input_due; }
  void Attend(short revents, line::Clock::time_point /*now*/) override {
    serviced_with.push_back(revents);
    if (on_service) on_service();
  }

  void Arrive(std::initializer_list<std::uint8_t> bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }
  void ArriveCount(std::size_t count, std::uint8_t first = 0) {
    for (std::size_t i = 0; i < count; ++i)
      incoming.push_back(static_cast<std::uint8_t>(first + i));
  }

  // The speed and framing the line has: as opened, or as last applied.
  line::LineSettings Settings() const {
    return applied.empty() ? line::LineSettings{} : applied.back().settings;
  }

  std::vector<line::PortState> applied;
  std::vector<line::LineSettings> configured;
  std::vector<bool> breaks;
  std::vector<std::pair<bool, bool>> modem_control;  // (DTR, RTS) per call
  std::vector<std::uint8_t> sent;
  std::vector<std::size_t> offered;  // the room each Receive call offered
  std::deque<std::uint8_t> incoming;
  std::optional<line::ModemStatus> status;
  bool status_owed = false;  // with status nullopt: the far end has not answered a change yet
  int descriptor = -1;
  short events = POLLIN;
  std::optional<line::Clock::time_point> input_due;  // as a plug's byte due back on the wire
  std::vector<short> serviced_with;                  // the revents of each Attend call
  std::function<void()> on_service;                  // what the line finds when it is serviced
};

}  // namespace pc::testing

namespace line {

// Readable failure messages for the settings the UART hands its line.
inline void PrintTo(const LineSettings& s, std::ostream* os) {
  static constexpr const char* kParity[] = {"N", "O", "E", "M", "S"};
  *os << s.bits_per_second << " " << s.data_bits << kParity[static_cast<int>(s.parity)]
      << s.stop_bits;
}

}  // namespace line
