#include "platform/pc/uart16550.h"

#include <algorithm>
#include <span>
#include <utility>

namespace pc {

namespace {

constexpr int kAddressMask = kUartRegisterCount - 1;
constexpr double kDivisorClock = 115200.0;  // the 1.8432 MHz crystal over 16
constexpr double kDivisorZero = 65536.0;    // a zero divisor counts the full 16 bits
constexpr int kMinDataBits = 5;
constexpr std::array<std::size_t, 4> kTriggerLevels = {1, 4, 8, 14};
constexpr std::uint8_t kIirCauseMask = 0x0F;
constexpr std::uint8_t kMcrLineOutputs = kMcrDtr | kMcrRts;
// Modem status inputs whose every change sets their delta bit four places lower.
constexpr std::uint8_t kMsrDeltaOnChange = kMsrCts | kMsrDsr | kMsrDcd;
constexpr int kMsrDeltaShift = 4;

line::Parity ParityOf(std::uint8_t lcr) {
  if ((lcr & kLcrParityOn) == 0) return line::Parity::kNone;
  const bool even = (lcr & kLcrEvenParity) != 0;
  if ((lcr & kLcrStickParity) != 0) return even ? line::Parity::kSpace : line::Parity::kMark;
  return even ? line::Parity::kEven : line::Parity::kOdd;
}

// With the loopback on, each output drives the input it is wired to inside the chip.
std::uint8_t LoopedModemInputs(std::uint8_t mcr) {
  std::uint8_t inputs = 0;
  if ((mcr & kMcrRts) != 0) inputs |= kMsrCts;
  if ((mcr & kMcrDtr) != 0) inputs |= kMsrDsr;
  if ((mcr & kMcrOut1) != 0) inputs |= kMsrRi;
  if ((mcr & kMcrOut2) != 0) inputs |= kMsrDcd;
  return inputs;
}

std::uint8_t LineModemInputs(const std::optional<line::ModemStatus>& status) {
  if (!status) return 0;
  std::uint8_t inputs = 0;
  if (status->cts) inputs |= kMsrCts;
  if (status->dsr) inputs |= kMsrDsr;
  if (status->ring) inputs |= kMsrRi;
  if (status->carrier) inputs |= kMsrDcd;
  return inputs;
}

}  // namespace

Uart16550::Uart16550(line::Line& wire, line::Clock clock) : line_(wire), clock_(std::move(clock)) {}

std::uint8_t Uart16550::Read(int offset) {
  const std::uint8_t value = ReadRegister(offset & kAddressMask);
  UpdateInterrupt();
  return value;
}

void Uart16550::Write(int offset, std::uint8_t value) {
  WriteRegister(offset & kAddressMask, value);
  UpdateInterrupt();
}

void Uart16550::TakeInput(line::Clock::time_point now) {
  Pull(now);
  UpdateInterrupt();
}

waiting::Intake::Readiness Uart16550::InputReadiness(line::Clock::time_point now) const {
  if (Loop() || rx_count_ == Capacity()) return {.now = false, .from = std::nullopt};
  const auto from = pace_.TimeAllowing(HandOverSize(), now);
  return {.now = !from, .from = from};
}

std::optional<line::Clock::duration> Uart16550::InputPatience() const {
  return static_cast<line::Clock::rep>(Capacity()) * pace_.CharacterTime();
}

void Uart16550::WireInterrupt(std::function<void()> changed) {
  interrupt_wire_ = std::move(changed);
}

// A 16550 tells the processor of a busy line once its FIFO reaches the trigger level, and of
// the last few bytes a few character times after they came; so a line that keeps the receiver
// busy is asked for a trigger level's worth at a time, not for every byte. After a quiet spell
// the bank holds more than that, and a lone byte (the probe's echo) is taken at once.
std::size_t Uart16550::HandOverSize() const {
  return std::min(TriggerLevel(), Capacity() - rx_count_);
}

std::uint8_t Uart16550::ReadRegister(int offset) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kUartData:
      return dlab ? static_cast<std::uint8_t>(divisor_) : ReadReceiveBuffer();
    case kUartIer:
      return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case kUartIirFcr:
      return ReadIdentification();
    case kUartLcr:
      return lcr_;
    case kUartMcr:
      return mcr_;
    case kUartLsr:
      return ReadLineStatus();
    case kUartMsr:
      return ReadModemStatus();
    default:
      return scratch_;
  }
}

void Uart16550::WriteRegister(int offset, std::uint8_t value) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kUartData:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        WriteTransmitHolding(value);
      }
      break;
    case kUartIer:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        WriteInterruptEnable(value);
      }
      break;
    case kUartIirFcr:
      WriteFifoControl(value);
      break;
    case kUartLcr:
      WriteLineControl(value);
      break;
    case kUartMcr:
      WriteModemControl(value);
      break;
    case kUartScratch:
      scratch_ = value;
      break;
    default:  // the status registers are read only (writing them is a factory test)
      break;
  }
}

std::uint8_t Uart16550::ReadReceiveBuffer() {
  if (rx_count_ == 0) return last_rx_;
  last_rx_ = rx_[rx_head_++];
  if (--rx_count_ == 0) {
    rx_head_ = 0;
    // The drain has caught up; what the line has carried meanwhile comes in now, so the
    // handler that is draining stores it in the same run. At the line's pace that is seldom
    // more than a byte: a flood waits in the line, not in the drain.
    if (line_may_hold_more_) Pull(clock_.Now());
  }
  return last_rx_;
}

std::uint8_t Uart16550::ReadIdentification() {
  const std::uint8_t value = iir_;
  if ((value & kIirCauseMask) == kIirThre) thre_pending_ = false;
  return value;
}

std::uint8_t Uart16550::ReadLineStatus() {
  std::uint8_t value = lsr_errors_ | kLsrThre | kLsrTemt;
  if (rx_count_ != 0) value |= kLsrDataReady;
  lsr_errors_ = 0;
  return value;
}

std::uint8_t Uart16550::ReadModemStatus() {
  SampleModemInputs();
  const std::uint8_t value = msr_inputs_ | msr_deltas_;
  msr_deltas_ = 0;
  return value;
}

void Uart16550::WriteTransmitHolding(std::uint8_t value) {
  if (Loop()) {
    StoreLoopedByte(value);
  } else {
    line_.Send(value);
  }
  // Writing THR clears the THR-empty interrupt, but the byte moves on at once and the register
  // is empty again: the interrupt is due anew.
  thre_pending_ = true;
}

void Uart16550::WriteInterruptEnable(std::uint8_t value) {
  // Enabling the THR-empty interrupt while THR is empty (here it always is) raises it at once.
  const bool thre_newly_enabled = (value & kIerThre) != 0 && (ier_ & kIerThre) == 0;
  ier_ = value & kIerWritable;
  if (thre_newly_enabled) thre_pending_ = true;
}

void Uart16550::WriteFifoControl(std::uint8_t value) {
  const bool enable = (value & kFcrEnable) != 0;
  // Switching between FIFO and single-byte mode empties the FIFOs.
  if (enable != fifos_on_) ClearReceiveFifo();
  fifos_on_ = enable;
  // The other bits are taken only together with the enable bit.
  if (!enable) return;
  if ((value & kFcrRxReset) != 0) ClearReceiveFifo();
  trigger_bits_ = static_cast<std::uint8_t>((value & kFcrTriggerMask) >> kFcrTriggerShift);
}

void Uart16550::WriteLineControl(std::uint8_t value) {
  lcr_ = value;
  UpdatePins();
}

void Uart16550::WriteModemControl(std::uint8_t value) {
  const bool was_loop = Loop();
  mcr_ = value & kMcrWritable;
  modem_control_written_ = true;
  UpdatePins();
  if (was_loop || Loop()) SampleModemInputs();
}

std::size_t Uart16550::TriggerLevel() const {
  return fifos_on_ ? kTriggerLevels[trigger_bits_] : 1;
}

void Uart16550::Pull(line::Clock::time_point now) {
  if (Loop()) return;  // the loopback disconnects the receiver from the pin
  const std::size_t wanted = std::min(Capacity() - rx_count_, pace_.Allowed(now));
  if (wanted == 0) {
    line_may_hold_more_ = true;  // not asked: it may well hold more
    return;
  }
  CompactFifo();
  const std::span<std::uint8_t> free_space = std::span(rx_).subspan(rx_count_, wanted);
  const std::size_t got = std::min(wanted, line_.Receive(free_space));
  rx_count_ += got;
  pace_.Take(got, now);
  line_may_hold_more_ = got == wanted;
}

void Uart16550::CompactFifo() {
  if (rx_head_ == 0) return;
  std::copy_n(rx_.begin() + static_cast<std::ptrdiff_t>(rx_head_), rx_count_, rx_.begin());
  rx_head_ = 0;
}

void Uart16550::ClearReceiveFifo() {
  rx_head_ = 0;
  rx_count_ = 0;
}

void Uart16550::StoreLoopedByte(std::uint8_t value) {
  if (rx_count_ == Capacity()) {
    lsr_errors_ |= kLsrOverrun;
    // A full FIFO keeps its bytes; the single receive buffer is overwritten.
    if (!fifos_on_) rx_[rx_head_] = value;
    return;
  }
  if (rx_head_ + rx_count_ == rx_.size()) CompactFifo();
  rx_[rx_head_ + rx_count_++] = value;
}

// While the far end owes its inputs after a change of the outputs, the pins show what it told
// last: they have not been seen to move yet.
std::uint8_t Uart16550::ModemInputs() {
  if (Loop()) return LoopedModemInputs(mcr_);
  const std::optional<line::ModemStatus> status = line_.ReadModemStatus();
  if (!status && line_.ModemStatusOwed()) return msr_inputs_;
  return LineModemInputs(status);
}

void Uart16550::SampleModemInputs() {
  const std::uint8_t now = ModemInputs();
  const std::uint8_t changed = now ^ msr_inputs_;
  const std::uint8_t ring_ended = msr_inputs_ & static_cast<std::uint8_t>(~now) & kMsrRi;
  msr_deltas_ |=
      static_cast<std::uint8_t>(((changed & kMsrDeltaOnChange) | ring_ended) >> kMsrDeltaShift);
  msr_inputs_ = now;
}

line::LineSettings Uart16550::Settings() const {
  line::LineSettings settings;
  settings.bits_per_second = kDivisorClock / (divisor_ == 0 ? kDivisorZero : divisor_);
  settings.data_bits = kMinDataBits + (lcr_ & kLcrWordLengthMask);
  settings.parity = ParityOf(lcr_);
  settings.stop_bits = (lcr_ & kLcrTwoStopBits) != 0 ? 2 : 1;
  return settings;
}

void Uart16550::UpdatePins() {
  line::PortState next = pins_;
  // While DLAB is set the divisor may be half written; the line gets it when DLAB goes off.
  if ((lcr_ & kLcrDlab) == 0) next.settings = Settings();
  // The loopback forces the output pins inactive, and holds the line at marking.
  if (modem_control_written_) {
    const std::uint8_t outputs = Loop() ? 0 : mcr_ & kMcrLineOutputs;
    next.modem_control =
        line::ModemControl{.dtr = (outputs & kMcrDtr) != 0, .rts = (outputs & kMcrRts) != 0};
  }
  next.break_on = (lcr_ & kLcrBreak) != 0 && !Loop();
  if (next == pins_) return;
  if (next.settings != pins_.settings) pace_.SetCharacterTime(line::CharacterTime(next.settings));
  pins_ = next;
  line_.Apply(pins_);
}

void Uart16550::UpdateInterrupt() {
  std::uint8_t cause = kIirNoInterrupt;
  if ((ier_ & kIerLineStatus) != 0 && lsr_errors_ != 0) {
    cause = kIirLineStatus;
  } else if ((ier_ & kIerRxData) != 0 && rx_count_ != 0) {
    cause = rx_count_ >= TriggerLevel() ? kIirRxData : kIirTimeout;
  } else if ((ier_ & kIerThre) != 0 && thre_pending_) {
    cause = kIirThre;
  } else if ((ier_ & kIerModemStatus) != 0 && msr_deltas_ != 0) {
    cause = kIirModemStatus;
  }
  iir_ = cause | (fifos_on_ ? kIirFifosOn : 0);
  // A PC board drives the IRQ line only while the OUT2 pin is active, and the loopback forces
  // that pin inactive with the other modem outputs.
  const bool out2_pin = (mcr_ & kMcrOut2) != 0 && !Loop();
  const bool output = cause != kIirNoInterrupt && out2_pin;
  if (output == interrupt_output_) return;
  interrupt_output_ = output;
  if (interrupt_wire_) interrupt_wire_();
}

}  // namespace pc
