#include "platform/line/telnet_codec.h"

namespace line::telnet {

namespace {

bool IsNegotiationVerb(std::uint8_t byte) { return byte >= kWill && byte <= kDont; }

}  // namespace

void AppendData(std::uint8_t byte, std::vector<std::uint8_t>& out) {
  out.push_back(byte);
  if (byte == kIac) out.push_back(kIac);
}

void AppendNegotiation(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), {kIac, verb, option});
}

void AppendSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload,
                          std::vector<std::uint8_t>& out) {
  out.insert(out.end(), {kIac, kSb});
  AppendData(option, out);
  for (const std::uint8_t byte : payload) AppendData(byte, out);
  out.insert(out.end(), {kIac, kSe});
}

Decoded Decoder::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::kData:
      if (byte == kIac) {
        state_ = State::kCommand;
        return {};
      }
      return {Decoded::Kind::kData, byte, 0};
    case State::kCommand:
      return FeedCommand(byte);
    case State::kOption:
      state_ = State::kData;
      return {Decoded::Kind::kNegotiation, verb_, byte};
    case State::kSbOption:
      sb_option_ = byte;
      sb_size_ = 0;
      sb_overflowed_ = false;
      state_ = State::kSbData;
      return {};
    case State::kSbData:
      return FeedSubnegotiation(byte);
    case State::kSbCommand:
      return FeedSubnegotiationCommand(byte);
  }
  return {};
}

std::span<const std::uint8_t> Decoder::Subnegotiation() const {
  return std::span(sb_).first(sb_size_);
}

Decoded Decoder::FeedCommand(std::uint8_t byte) {
  if (byte == kIac) {
    state_ = State::kData;
    return {Decoded::Kind::kData, kIac, 0};
  }
  if (IsNegotiationVerb(byte)) {
    verb_ = byte;
    state_ = State::kOption;
    return {};
  }
  // Everything else (NOP, go-ahead, data mark, a stray SE...) carries nothing for a serial line.
  state_ = byte == kSb ? State::kSbOption : State::kData;
  return {};
}

Decoded Decoder::FeedSubnegotiation(std::uint8_t byte) {
  if (byte == kIac) {
    state_ = State::kSbCommand;
    return {};
  }
  KeepSubnegotiationByte(byte);
  return {};
}

void Decoder::KeepSubnegotiationByte(std::uint8_t byte) {
  if (sb_size_ < sb_.size()) {
    sb_[sb_size_++] = byte;
  } else {
    sb_overflowed_ = true;
  }
}

Decoded Decoder::FeedSubnegotiationCommand(std::uint8_t byte) {
  if (byte == kIac) {  // a doubled 0xFF inside the subnegotiation
    state_ = State::kSbData;
    KeepSubnegotiationByte(kIac);
    return {};
  }
  if (byte == kSe) {
    state_ = State::kData;
    if (sb_overflowed_) return {};
    return {Decoded::Kind::kSubnegotiation, 0, sb_option_};
  }
  // Any other command cannot stand inside a subnegotiation: the peer lost its framing. The
  // unfinished subnegotiation is dropped and the command taken as it would be outside one.
  state_ = State::kCommand;
  return FeedCommand(byte);
}

}  // namespace line::telnet
