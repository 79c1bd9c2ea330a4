#pragma once
// What every open, take and start of the platform gives back: the thing itself, or the one
// sentence that tells the user why not (what was named, the reason, what to try). Nothing is
// thrown and nothing is printed on the way; the one place that tells the user prints the
// sentence.

#include <string>
#include <utility>
#include <variant>

namespace platform {

struct Refusal {
  std::string sentence;
};

inline Refusal Refuse(std::string sentence) { return Refusal{std::move(sentence)}; }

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

  // Only when refused.
  const std::string& Why() const { return std::get<1>(state_).sentence; }

 private:
  std::variant<T, Refusal> state_;
};

// A step that hands nothing back but may be refused.
struct Done {};
using Status = Result<Done>;

}  // namespace platform
