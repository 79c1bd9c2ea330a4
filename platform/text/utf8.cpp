#include "platform/text/utf8.h"

namespace text {

namespace {

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

bool WellFormed(char32_t code_point, char32_t smallest) {
  return code_point >= smallest && code_point <= 0x10FFFF &&
         !(code_point >= 0xD800 && code_point <= 0xDFFF);
}

}  // namespace

Utf8Decoder::Step Utf8Decoder::Feed(std::uint8_t byte) {
  using Kind = Step::Kind;
  if (left_ > 0) {
    if (!IsContinuation(byte)) {
      Reset();
      return {Kind::kCutShort, 0};
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3FU);
    if (--left_ > 0) return {Kind::kMore, 0};
    return WellFormed(code_point_, smallest_) ? Step{Kind::kCharacter, code_point_}
                                              : Step{Kind::kInvalid, 0};
  }
  if (byte < 0x80) return {Kind::kCharacter, byte};
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1FU;
    left_ = 1;
    smallest_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0FU;
    left_ = 2;
    smallest_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07U;
    left_ = 3;
    smallest_ = 0x10000;
  } else {
    return {Kind::kInvalid, 0};  // a continuation without its lead, or no UTF-8 at all
  }
  return {Kind::kMore, 0};
}

std::size_t Utf8CharacterLength(std::string_view text) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Utf8Decoder::Step step = decoder.Feed(static_cast<std::uint8_t>(text[i]));
    if (step.kind == Utf8Decoder::Step::Kind::kCharacter) return i + 1;
    if (step.kind != Utf8Decoder::Step::Kind::kMore) return 0;
  }
  return 0;  // cut off at the end
}

std::size_t BytesOfCharacters(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (; count > 0 && bytes < text.size(); --count) {
    const std::size_t length = Utf8CharacterLength(text.substr(bytes));
    bytes += length == 0 ? 1 : length;
  }
  return bytes;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t bytes = 0; bytes < text.size(); ++count) {
    const std::size_t length = Utf8CharacterLength(text.substr(bytes));
    bytes += length == 0 ? 1 : length;
  }
  return count;
}

std::optional<char32_t> ControlCode(std::string_view character) {
  const auto lead = static_cast<std::uint8_t>(character[0]);
  if (character.size() == 1) {
    return lead < 0x20 || lead == 0x7F ? std::optional<char32_t>(lead) : std::nullopt;
  }
  const auto second = static_cast<std::uint8_t>(character[1]);
  if (character.size() == 2 && lead == 0xC2 && second <= 0x9F) return second;
  return std::nullopt;
}

void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace text
