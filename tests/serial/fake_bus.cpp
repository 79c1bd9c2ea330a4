#include "tests/serial/fake_bus.h"

#include <iomanip>
#include <stdexcept>

namespace serial_test {

namespace {
constexpr std::uint8_t kEmptyBus = 0xFF;  // no device drives the data lines

const char* KindName(AccessKind kind) {
  switch (kind) {
    case AccessKind::kIn:
      return "In";
    case AccessKind::kOut:
      return "Out";
    case AccessKind::kGetVector:
      return "GetVector";
    case AccessKind::kSetVector:
      return "SetVector";
    case AccessKind::kInterruptFlag:
      return "InterruptFlag";
    case AccessKind::kMark:
      return "Mark";
  }
  return "?";
}
}  // namespace

Access In(std::uint16_t port, std::uint8_t value) { return {AccessKind::kIn, port, value}; }
Access Out(std::uint16_t port, std::uint8_t value) { return {AccessKind::kOut, port, value}; }
Access GetVector(std::uint8_t number, pc::InterruptHandler handler) {
  return {AccessKind::kGetVector, number, 0, handler};
}
Access SetVector(std::uint8_t number, pc::InterruptHandler handler) {
  return {AccessKind::kSetVector, number, 0, handler};
}
Access InterruptFlag(bool enabled) {
  return {AccessKind::kInterruptFlag, 0, static_cast<std::uint8_t>(enabled)};
}
Access Mark(std::uint16_t id) { return {AccessKind::kMark, id}; }

void PrintTo(const Access& access, std::ostream* out) {
  *out << KindName(access.kind) << std::hex << std::uppercase << "(0x" << access.where;
  switch (access.kind) {
    case AccessKind::kIn:
    case AccessKind::kOut:
    case AccessKind::kInterruptFlag:
      *out << ", 0x" << static_cast<int>(access.value);
      break;
    case AccessKind::kGetVector:
    case AccessKind::kSetVector:
      *out << ", handler " << reinterpret_cast<const void*>(access.handler);
      break;
    case AccessKind::kMark:
      break;
  }
  *out << ")" << std::dec;
}

std::vector<Access> Repeated(std::size_t count, const Access& access) {
  return std::vector<Access>(count, access);
}

std::vector<Access> Joined(std::initializer_list<std::vector<Access>> parts) {
  std::vector<Access> all;
  for (const std::vector<Access>& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

void FakeBus::Script(std::uint16_t port, std::initializer_list<std::uint8_t> values) {
  scripts_[port].insert(scripts_[port].end(), values.begin(), values.end());
}

void FakeBus::SetIdle(std::uint16_t port, std::uint8_t value) { idle_[port] = value; }

void FakeBus::SetLatch(std::uint16_t port, std::uint8_t value) { latches_[port] = value; }

std::uint8_t FakeBus::Latched(std::uint16_t port) const { return latches_.at(port); }

void FakeBus::PresetVector(std::uint8_t number, pc::InterruptHandler handler) {
  vectors_[number] = handler;
}

pc::InterruptHandler FakeBus::VectorOf(std::uint8_t number) const {
  const auto found = vectors_.find(number);
  return found == vectors_.end() ? nullptr : found->second;
}

void FakeBus::Note(std::uint16_t id) { Record(Mark(id)); }

std::vector<std::uint8_t> FakeBus::WritesTo(std::uint16_t port) const {
  std::vector<std::uint8_t> values;
  for (const Access& access : log_) {
    if (access.kind == AccessKind::kOut && access.where == port) values.push_back(access.value);
  }
  return values;
}

std::uint8_t FakeBus::In(std::uint16_t port) {
  const std::uint8_t value = NextRead(port);
  Record(serial_test::In(port, value));
  return value;
}

void FakeBus::Out(std::uint16_t port, std::uint8_t value) {
  Record(serial_test::Out(port, value));
  if (const auto latch = latches_.find(port); latch != latches_.end()) latch->second = value;
}

pc::InterruptHandler FakeBus::GetVector(std::uint8_t number) {
  const pc::InterruptHandler handler = VectorOf(number);
  Record(serial_test::GetVector(number, handler));
  return handler;
}

void FakeBus::SetVector(std::uint8_t number, pc::InterruptHandler handler) {
  Record(serial_test::SetVector(number, handler));
  vectors_[number] = handler;
}

bool FakeBus::SetInterruptFlag(bool enabled) {
  Record(serial_test::InterruptFlag(enabled));
  const bool was = interrupt_flag_;
  interrupt_flag_ = enabled;
  return was;
}

void FakeBus::Record(const Access& access) {
  if (log_.size() >= kMaxAccesses) throw std::runtime_error("the driver never stops using the bus");
  log_.push_back(access);
}

std::uint8_t FakeBus::NextRead(std::uint16_t port) {
  if (auto script = scripts_.find(port); script != scripts_.end() && !script->second.empty()) {
    const std::uint8_t value = script->second.front();
    script->second.pop_front();
    return value;
  }
  if (const auto latch = latches_.find(port); latch != latches_.end()) return latch->second;
  if (const auto idle = idle_.find(port); idle != idle_.end()) return idle->second;
  return kEmptyBus;
}

}  // namespace serial_test
