#pragma once
// Terminal key bytes in, DOS key bytes out.
//
// A terminal sends plain bytes for ordinary keys, escape sequences for function and cursor
// keys (in the dialect of xterm, VT220, rxvt, the Linux console or tmux), ESC before a byte for
// Alt, and UTF-8 for letters beyond ASCII. A DOS program reads one byte per key, or 0 and then
// the PC scan code for a function, cursor or Alt key, and code page 852 bytes for letters.
//
// The decoder is pure: no terminal, no clock. Its owner feeds it bytes as they arrive and calls
// Expire once the short escape delay has passed without a further byte, which is how a lone Esc
// is told from the start of a sequence.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text/utf8.h"

namespace terminal {

class KeyDecoder {
 public:
  // Takes one byte from the terminal; appends whatever keys it completes.
  void Feed(std::uint8_t byte, std::vector<std::uint8_t>& keys);

  // True while an ESC, a partial escape sequence or a partial UTF-8 character waits for more.
  bool Pending() const { return state_ != State::kGround; }

  // The escape delay passed: a lone ESC becomes Esc, "ESC [" and "ESC O" become Alt-[ and
  // Alt-O, and anything else half-received is dropped.
  void Expire(std::vector<std::uint8_t>& keys);

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,         // ESC seen (twice when alt_prefix_)
    kCsi,            // ESC [
    kSs3,            // ESC O
    kLinuxFunction,  // ESC [ [ : the Linux console's F1-F5
    kMouse,          // ESC [ M : three bytes of an X10 mouse report follow
    kUtf8,           // inside a multibyte character
  };
  static constexpr int kMaxParameters = 4;

  void Ground(std::uint8_t byte, std::vector<std::uint8_t>& keys);
  void AfterEscape(std::uint8_t byte, std::vector<std::uint8_t>& keys);
  void BeginSequence(State state);
  void InSequence(std::uint8_t byte, std::vector<std::uint8_t>& keys);
  void Parameter(std::uint8_t byte);
  void FinishSequence(std::uint8_t final_byte, std::vector<std::uint8_t>& keys);
  void AbandonSequence(std::vector<std::uint8_t>& keys);
  void LinuxFunction(std::uint8_t byte, std::vector<std::uint8_t>& keys);
  void InUtf8(std::uint8_t byte, std::vector<std::uint8_t>& keys);

  State state_ = State::kGround;
  // ESC ESC: terminals that send Alt as an ESC prefix do so before sequences too.
  bool alt_prefix_ = false;

  // The sequence being collected after ESC [ or ESC O.
  std::array<int, kMaxParameters> parameters_{};
  int parameter_count_ = 0;
  bool sequence_started_ = false;  // a byte came after the introducer
  bool sequence_odd_ = false;      // private marker, intermediate, too many parameters: no key
  int bytes_to_skip_ = 0;

  text::Utf8Decoder utf8_;  // the character being collected
};

}  // namespace terminal
