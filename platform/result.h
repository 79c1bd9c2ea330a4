#pragma once
// What every open, take and start of the platform gives back: the thing itself, or why not, as a
// value: the sentence that tells the user what was named and the reason, and what to try where
// that names the program, which only the program's top knows. Nothing is thrown and nothing is
// printed on the way; the one place that tells the user makes the whole sentence and prints it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

// What to try, where it names the program ("run NAME --list"): told after the sentence.
enum class Hint : std::uint8_t {
  kNone,
  kListDevices,  // "; run NAME --list to see the serial devices of this machine."
  kHelp,         // "; see NAME --help."
};

struct Refusal {
  std::string sentence;  // the reason, and what to try that needs no name; no full stop with a hint
  Hint hint = Hint::kNone;
};

inline Refusal Refuse(std::string sentence, Hint hint = Hint::kNone) {
  return Refusal{std::move(sentence), hint};
}

// The refusal as the user reads it, its hint calling the program `program_name`.
std::string Sentence(const Refusal& refusal, std::string_view program_name);

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}  // NOLINT

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // Only when refused: why, to be handed on as it is, or told.
  const Refusal& Refused() const { return std::get<1>(state_); }
  // The sentence alone, without its hint.
  const std::string& Why() const { return Refused().sentence; }

 private:
  std::variant<T, Refusal> state_;
};

// A step that hands nothing back but may be refused.
struct Done {};
using Status = Result<Done>;

}  // namespace platform
