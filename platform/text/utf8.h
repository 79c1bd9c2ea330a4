#pragma once
// UTF-8, the one decoder of it, for text written where people or parsers read it (a terminal, a
// JSON report) and for keys as a terminal sends them: what a device, a server or a user named is
// anyone's bytes, and a byte that forms no character or a control character must be told apart
// from the rest. A character is well formed when it is the shortest form of a code point up to
// U+10FFFF that is no UTF-16 surrogate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// UTF-8 read a byte at a time, as the bytes come.
class Utf8Decoder {
 public:
  struct Step {
    enum class Kind {
      kMore,       // a character has begun or gone on: more bytes are needed
      kCharacter,  // `code_point` is complete and well formed
      kInvalid,    // this byte forms no character, or ends an ill-formed one: it is used up
      kCutShort,   // the character begun was cut short by this byte, which is not used up
    };
    Kind kind = Kind::kMore;
    char32_t code_point = 0;
  };

  Step Feed(std::uint8_t byte);
  // A character has begun and is not complete.
  bool Pending() const { return left_ > 0; }
  void Reset() { *this = Utf8Decoder{}; }

 private:
  char32_t code_point_ = 0;
  char32_t smallest_ = 0;  // below this the form was not the shortest
  int left_ = 0;           // continuation bytes still to come
};

// The length of the well-formed UTF-8 character `text` starts with; 0 when its first bytes form
// none (a stray or cut-off byte, an overlong form, a UTF-16 surrogate, a code point past
// U+10FFFF). `text` is not empty.
std::size_t Utf8CharacterLength(std::string_view text);

// How many characters `text` holds, a byte that forms none counting as one, as a terminal
// gives each of them a cell.
std::size_t CharacterCount(std::string_view text);
// How many bytes of `text` its first `count` characters take, counted as above: where to cut
// it without leaving half a character.
std::size_t BytesOfCharacters(std::string_view text, std::size_t count);

// The code point of `character`, one whole well-formed character, when it is a control: C0
// (below U+0020), DEL or C1 (U+0080 to U+009F).
std::optional<char32_t> ControlCode(std::string_view character);

// `code_point` encoded, appended to `out`.
void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace text
