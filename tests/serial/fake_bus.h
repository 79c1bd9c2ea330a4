#pragma once
// A PC bus for the driver's tests: it records every access in order and answers reads from
// scripts, so a test states the exact I/O the driver must do and the values it sees.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <ostream>
#include <vector>

#include "platform/pc/port_io.h"

namespace serial_test {

enum class AccessKind { kIn, kOut, kGetVector, kSetVector, kInterruptFlag, kMark };

struct Access {
  AccessKind kind = AccessKind::kIn;
  std::uint16_t where = 0;                 // port, vector number or mark
  std::uint8_t value = 0;                  // byte read or written; new interrupt flag
  pc::InterruptHandler handler = nullptr;  // handler read or set
  bool operator==(const Access&) const = default;
};

Access In(std::uint16_t port, std::uint8_t value);
Access Out(std::uint16_t port, std::uint8_t value);
Access GetVector(std::uint8_t number, pc::InterruptHandler handler);
Access SetVector(std::uint8_t number, pc::InterruptHandler handler);
Access InterruptFlag(bool enabled);
Access Mark(std::uint16_t id);
void PrintTo(const Access& access, std::ostream* out);

// `count` copies of `access`, for runs such as the sixteen reads of a receive buffer.
std::vector<Access> Repeated(std::size_t count, const Access& access);
// The lists one after the other.
std::vector<Access> Joined(std::initializer_list<std::vector<Access>> parts);

class FakeBus final : public pc::PortIo {
 public:
  // More accesses than this means the driver is looping for good: the bus throws, which fails
  // the test instead of hanging it.
  static constexpr std::size_t kMaxAccesses = 100000;

  // The next reads of `port`, in this order.
  void Script(std::uint16_t port, std::initializer_list<std::uint8_t> values);
  // What reads of `port` give once its script is used up (an empty ISA bus reads 0xFF).
  void SetIdle(std::uint16_t port, std::uint8_t value);
  // `port` reads back what was last written to it, starting with `value` (the 8259's mask).
  void SetLatch(std::uint16_t port, std::uint8_t value);
  std::uint8_t Latched(std::uint16_t port) const;

  void PresetVector(std::uint8_t number, pc::InterruptHandler handler);
  pc::InterruptHandler VectorOf(std::uint8_t number) const;

  // Puts a mark in the log, so code outside the bus can show when it ran.
  void Note(std::uint16_t id);

  const std::vector<Access>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The values written to `port`, in order.
  std::vector<std::uint8_t> WritesTo(std::uint16_t port) const;

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  pc::InterruptHandler GetVector(std::uint8_t number) override;
  void SetVector(std::uint8_t number, pc::InterruptHandler handler) override;
  bool SetInterruptFlag(bool enabled) override;

 private:
  void Record(const Access& access);
  std::uint8_t NextRead(std::uint16_t port);

  std::map<std::uint16_t, std::deque<std::uint8_t>> scripts_;
  std::map<std::uint16_t, std::uint8_t> idle_;
  std::map<std::uint16_t, std::uint8_t> latches_;
  std::map<std::uint8_t, pc::InterruptHandler> vectors_;
  bool interrupt_flag_ = true;
  std::vector<Access> log_;
};

}  // namespace serial_test
