#pragma once
// A COM port with nothing plugged in: whatever is sent goes nowhere, nothing ever arrives.

#include "platform/line/line.h"

namespace line {

class NoLine final : public Line {
 public:
  void Apply(const PortState&) override {}
  std::optional<ModemStatus> ReadModemStatus() override { return std::nullopt; }
  const char* NoModemStatusWhy() const override { return "nothing is plugged in"; }
  LineErrorReading ReadLineErrors() override {
    return {.counts = std::nullopt, .why = "nothing is plugged in"};
  }
  void Send(std::uint8_t) override {}
  std::size_t Receive(std::span<std::uint8_t>) override { return 0; }
};

}  // namespace line
