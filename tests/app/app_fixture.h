#pragma once
// The smallest world the program's own procedures run in: the scripted console of the screen
// tests and a UART that is always ready to send, whose "line" is whatever the test makes
// arrive during a wait.

#include <functional>
#include <vector>

#include "platform/pc/port_io.h"
#include "serial/serial_driver.h"
#include "tests/screen/fake_console.h"

namespace app_test {

// A bus with one UART at COM1: the transmitter is always empty, every transmitted byte is
// kept, and the interrupt flag's changes are logged.
class ReadyUartBus final : public pc::PortIo {
 public:
  std::uint8_t In(std::uint16_t port) override {
    return port == kLineStatus ? kTransmitterEmpty : 0xFF;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port == kTransmitHolding) sent.push_back(value);
  }
  pc::InterruptHandler GetVector(std::uint8_t) override { return nullptr; }
  void SetVector(std::uint8_t, pc::InterruptHandler) override {}
  bool SetInterruptFlag(bool enabled) override {
    const bool was = interrupt_flag;
    interrupt_flag = enabled;
    if (enabled && on_interrupts_enabled) on_interrupts_enabled();
    return was;
  }

  static constexpr std::uint16_t kTransmitHolding = 0x3F8;
  static constexpr std::uint16_t kLineStatus = 0x3FD;
  static constexpr std::uint8_t kTransmitterEmpty = 0x60;

  std::vector<std::uint8_t> sent;
  bool interrupt_flag = true;
  std::function<void()> on_interrupts_enabled;  // a deferred interrupt, delivered here
};

// The console of the screen tests, with a hook that runs during every wait: where the receive
// interrupt would store what arrived while the program waits.
class WaitingConsole : public screen_test::FakeConsole {
 public:
  void DelayMs(std::uint16_t milliseconds) override {
    FakeConsole::DelayMs(milliseconds);
    if (during_wait) during_wait();
  }
  std::function<void()> during_wait;
};

// What the receive interrupt does with a byte.
inline void Receive(std::uint8_t byte) {
  serial::RxBuffer[static_cast<std::size_t>(serial::RxCount)] = byte;
  serial::RxCount = static_cast<std::int16_t>((serial::RxCount + 1) & 0xFF);
}

class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::UseConsoleBackend(console);
    pc::UsePortIo(bus);
    serial::ResetDriverStateForTesting();
    serial::OpenPort(1, 9600, "8n1");
    bus.sent.clear();
    screen::SetWindow(1, 1, 80, 25);
  }

  std::string Text(int row, int first, int last) const {
    return screen_test::Text(console.cells, row, first, last);
  }

  WaitingConsole console;
  ReadyUartBus bus;
};

}  // namespace app_test
