#include "platform/line/com_port_client.h"

namespace line {

namespace {

using telnet::Decoded;

constexpr bool WeWillPerform(std::uint8_t option) {
  return option == telnet::kBinary || option == telnet::kSuppressGoAhead ||
         option == telnet::kComPortOption;
}

constexpr bool WeLetServerPerform(std::uint8_t option) {
  return option == telnet::kBinary || option == telnet::kSuppressGoAhead;
}

// Every input's level and change.
constexpr std::uint8_t kEveryModemState = 0xFF;

LineErrorCounts CountsOf(const rfc2217::LineStateNotices& notices) {
  return {.frame = notices.framing,
          .parity = notices.parity,
          .overrun = notices.overrun,
          .buffer_overrun = 0,  // no bit of the far UART's status tells of it
          .brk = notices.break_detect};
}

// A server that confirms the mask, or tells of an error or a break, tells its line state. A
// notice of nothing wrong shows no more than that the option is there: ser2net answers the
// mask so, and tells nothing of its device's errors after.
bool ToldLineState(const rfc2217::Answers& answers) {
  const rfc2217::LineStateNotices& told = answers.line_state;
  return answers.line_state_mask.has_value() ||
         told.overrun + told.parity + told.framing + told.break_detect > 0;
}

// One bit for each of the four verbs, kWill to kDont.
constexpr std::uint8_t VerbBit(std::uint8_t verb) {
  return static_cast<std::uint8_t>(1U << ((verb - telnet::kWill) & 3U));
}

}  // namespace

void ComPortClient::Negotiate(std::uint8_t verb, std::uint8_t option,
                              std::vector<std::uint8_t>& out) {
  telnet::AppendNegotiation(verb, option, out);
  sent_[option] = static_cast<std::uint8_t>(sent_[option] | VerbBit(verb));
}

bool ComPortClient::Negotiated(std::uint8_t verb, std::uint8_t option) const {
  return (sent_[option] & VerbBit(verb)) != 0;
}

void ComPortClient::Connect(std::vector<std::uint8_t>& out) {
  decoder_.Reset();
  sent_.fill(0);
  ours_.fill(Side::kOff);
  theirs_.fill(Side::kOff);
  com_port_refused_ = false;
  spoke_telnet_ = false;
  echoed_ = false;
  negotiated_otherwise_ = false;
  earlier_errors_ += CountsOf(answers_.line_state);
  line_state_told_before_ = line_state_told_before_ || ToldLineState(answers_);
  answers_ = {};
  speed_answers_owed_ = 0;
  inputs_ = Inputs::kAnswerOwed;
  inputs_answers_left_ = 0;
  for (const std::uint8_t option : {telnet::kBinary, telnet::kSuppressGoAhead}) {
    Negotiate(telnet::kWill, option, out);
    Negotiate(telnet::kDo, option, out);
    ours_[option] = Side::kAsked;
    theirs_[option] = Side::kAsked;
  }
  Negotiate(telnet::kWill, telnet::kComPortOption, out);
  ours_[telnet::kComPortOption] = Side::kAsked;
}

std::size_t ComPortClient::Take(std::span<const std::uint8_t> in, std::span<std::uint8_t> data,
                                std::vector<std::uint8_t>& out) {
  std::size_t count = 0;
  for (const std::uint8_t byte : in) {
    const Decoded decoded = decoder_.Feed(byte);
    switch (decoded.kind) {
      case Decoded::Kind::kNothing:
        break;
      case Decoded::Kind::kData:
        data[count++] = decoded.byte;  // never ahead of the byte just read
        break;
      case Decoded::Kind::kNegotiation:
        spoke_telnet_ = true;
        TakeNegotiation(decoded.byte, decoded.option, out);
        break;
      case Decoded::Kind::kSubnegotiation:
        spoke_telnet_ = true;
        if (decoded.option == telnet::kComPortOption) TakeSubnegotiation();
        break;
    }
  }
  return count;
}

void ComPortClient::TakeSubnegotiation() {
  const auto answered = rfc2217::TakeServerMessage(decoder_.Subnegotiation(), answers_);
  if (answered == rfc2217::Command::kSetBaudRate && speed_answers_owed_ > 0) {
    --speed_answers_owed_;
    if (inputs_ == Inputs::kAnswerOwed && --inputs_answers_left_ == 0) {
      inputs_ = Inputs::kNoticeDue;
      notices_at_answer_ = answers_.modem_state_notices;
    }
  }
  if (answered == rfc2217::Command::kNotifyModemState && inputs_ == Inputs::kNoticeDue &&
      answers_.modem_state_notices > notices_at_answer_) {
    inputs_ = Inputs::kShown;
  }
}

void ComPortClient::OweInputs() {
  inputs_ = Inputs::kAnswerOwed;
  inputs_answers_left_ = speed_answers_owed_;
}

void ComPortClient::TakeInputsAsShown() {
  if (inputs_ == Inputs::kNoticeDue) inputs_ = Inputs::kShown;
}

std::optional<LineErrorCounts> ComPortClient::LineErrors() const {
  if (!line_state_told_before_ && !ToldLineState(answers_)) return std::nullopt;
  LineErrorCounts counts = earlier_errors_;
  counts += CountsOf(answers_.line_state);
  return counts;
}

void ComPortClient::Apply(const PortState& state, std::vector<std::uint8_t>& out) {
  const PortChanges changes = ChangesOf(state_, state);
  state_ = state;
  if (Agreed()) Tell(changes, out);
}

void ComPortClient::AskSpeed(std::vector<std::uint8_t>& out) {
  if (!Agreed()) return;
  rfc2217::AppendSpeedQuestion(out);
  ++speed_answers_owed_;
}

std::optional<std::uint32_t> ComPortClient::ConfirmedSpeed() const {
  if (SpeedAnswerOwed()) return std::nullopt;
  return answers_.baud_rate;
}

ComPortClient::ComPort ComPortClient::ComPortState() const {
  if (com_port_refused_) return ComPort::kRefused;
  return Agreed() ? ComPort::kAgreed : ComPort::kOffered;
}

void ComPortClient::TakeNegotiation(std::uint8_t verb, std::uint8_t option,
                                    std::vector<std::uint8_t>& out) {
  // Our offers come back from a looped line, and so do our answers to them: a refusal of the
  // COM-PORT-OPTION we seemed to offer ourselves is ours as much as the offer.
  if (!Negotiated(verb, option)) negotiated_otherwise_ = true;
  switch (verb) {
    case telnet::kDo:
      return TakeDo(option, out);
    case telnet::kDont:
      return TakeDont(option, out);
    case telnet::kWill:
      return TakeWill(option, out);
    case telnet::kWont:
      return TakeWont(option, out);
    default:
      return;
  }
}

// The replies follow the rule that keeps two parties from negotiating for ever: answer only a
// request that changes something, and never answer an answer.
void ComPortClient::TakeDo(std::uint8_t option, std::vector<std::uint8_t>& out) {
  if (!WeWillPerform(option)) {
    Negotiate(telnet::kWont, option, out);
    return;
  }
  if (ours_[option] == Side::kOn) return;
  if (ours_[option] == Side::kOff) Negotiate(telnet::kWill, option, out);
  ours_[option] = Side::kOn;
  if (option == telnet::kComPortOption) {
    com_port_refused_ = false;
    SendPortState(out);
  }
}

void ComPortClient::TakeDont(std::uint8_t option, std::vector<std::uint8_t>& out) {
  if (ours_[option] == Side::kOn) Negotiate(telnet::kWont, option, out);
  if (ours_[option] != Side::kOff && option == telnet::kComPortOption) com_port_refused_ = true;
  ours_[option] = Side::kOff;
}

void ComPortClient::TakeWill(std::uint8_t option, std::vector<std::uint8_t>& out) {
  if (option == telnet::kComPortOption) echoed_ = true;
  if (!WeLetServerPerform(option)) {
    Negotiate(telnet::kDont, option, out);
    return;
  }
  if (theirs_[option] == Side::kOff) Negotiate(telnet::kDo, option, out);
  theirs_[option] = Side::kOn;
}

void ComPortClient::TakeWont(std::uint8_t option, std::vector<std::uint8_t>& out) {
  if (theirs_[option] == Side::kOn) Negotiate(telnet::kDont, option, out);
  theirs_[option] = Side::kOff;
}

// The server's port has nothing of ours yet: the whole state, with flow control off (which the
// UART never sets) before the modem lines, since a port that still had it would keep RTS to
// itself.
//
// With no modem lines of ours set, the server's outputs stay as they were, and so do the inputs
// it told or is about to tell.
void ComPortClient::SendPortState(std::vector<std::uint8_t>& out) {
  rfc2217::AppendModemStateMask(kEveryModemState, out);
  rfc2217::AppendLineStateMask(rfc2217::line_state::kErrorsAndBreak, out);
  const PortChanges whole = Whole(state_);
  Tell({.settings = whole.settings}, out);
  rfc2217::AppendControl(rfc2217::Control::kNoFlowControl, out);
  Tell({.modem_control = whole.modem_control, .break_state = whole.break_state}, out);
  if (!whole.modem_control) inputs_ = Inputs::kShown;
}

void ComPortClient::Tell(PortChanges changes, std::vector<std::uint8_t>& out) {
  using rfc2217::Control;
  if (changes.settings) {
    rfc2217::AppendLineSettings(state_.settings, out);
    ++speed_answers_owed_;
  }
  if (changes.modem_control) {
    rfc2217::AppendControl(state_.modem_control->dtr ? Control::kDtrOn : Control::kDtrOff, out);
    rfc2217::AppendControl(state_.modem_control->rts ? Control::kRtsOn : Control::kRtsOff, out);
    rfc2217::AppendSpeedQuestion(out);
    ++speed_answers_owed_;
    OweInputs();
  }
  if (changes.break_state) {
    rfc2217::AppendControl(state_.break_on ? Control::kBreakOn : Control::kBreakOff, out);
  }
}

}  // namespace line
