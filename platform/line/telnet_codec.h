#pragma once
// The telnet stream's framing, both ways: data bytes with 0xFF doubled, option negotiation
// (IAC WILL/WONT/DO/DONT option) and subnegotiation (IAC SB option ... IAC SE). What the
// options mean and which we agree to is ComPortClient's business; this only frames bytes.
//
// The stream comes from the network and may be anything: the decoder takes any byte sequence,
// holds at most kMaxSubnegotiation bytes of one subnegotiation and never reports a partial one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace line::telnet {

inline constexpr std::uint8_t kIac = 255;  // interpret as command
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;  // subnegotiation begins
inline constexpr std::uint8_t kSe = 240;  // subnegotiation ends

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

// Longer than any COM-PORT-OPTION message; a longer one is dropped whole.
inline constexpr std::size_t kMaxSubnegotiation = 32;

void AppendData(std::uint8_t byte, std::vector<std::uint8_t>& out);
void AppendNegotiation(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out);
// `payload` follows the option byte; its 0xFF bytes are doubled.
void AppendSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload,
                          std::vector<std::uint8_t>& out);

struct Decoded {
  enum class Kind { kNothing, kData, kNegotiation, kSubnegotiation };
  Kind kind = Kind::kNothing;
  std::uint8_t byte = 0;    // kData: the byte; kNegotiation: the verb (kWill .. kDont)
  std::uint8_t option = 0;  // kNegotiation and kSubnegotiation
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

class Decoder {
 public:
  // One byte of the stream; most give nothing until their command is complete.
  Decoded Feed(std::uint8_t byte);
  // After a kSubnegotiation: what followed its option byte, 0xFF undoubled. Valid until the
  // next Feed.
  std::span<const std::uint8_t> Subnegotiation() const;
  // A new connection starts from plain data.
  void Reset() { *this = Decoder{}; }

 private:
  enum class State {
    kData,
    kCommand,    // after IAC
    kOption,     // after IAC and a verb
    kSbOption,   // after IAC SB
    kSbData,     // inside a subnegotiation
    kSbCommand,  // after IAC inside a subnegotiation
  };

  Decoded FeedCommand(std::uint8_t byte);
  Decoded FeedSubnegotiation(std::uint8_t byte);
  Decoded FeedSubnegotiationCommand(std::uint8_t byte);
  void KeepSubnegotiationByte(std::uint8_t byte);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::uint8_t sb_option_ = 0;
  std::array<std::uint8_t, kMaxSubnegotiation> sb_{};
  std::size_t sb_size_ = 0;
  bool sb_overflowed_ = false;
};

}  // namespace line::telnet
