// The speed panel fed any keys: the entry is typed, edited and read without a crash or
// undefined behaviour, and a bad entry never ends the program. When the keys run out before an
// entry is complete, the scripted keyboard stops the run.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/console_backend.h"
#include "screen/read_number.h"
#include "screen/selection_panel.h"

namespace {

struct OutOfKeys {};

class ScriptedConsole final : public platform::ConsoleBackend {
 public:
  pc::TextPage& Screen() override { return cells; }
  bool KeyWaiting() override { return !keys.empty(); }
  std::uint8_t ReadKey() override {
    if (keys.empty()) throw OutOfKeys{};
    const std::uint8_t key = keys.front();
    keys.pop_front();
    return key;
  }
  void DelayMs(std::uint16_t) override {}

  pc::TextPage cells;
  std::deque<std::uint8_t> keys;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  screen::ParseNumber(std::string_view(reinterpret_cast<const char*>(data), size));

  static ScriptedConsole console;
  platform::UseConsoleBackend(console);
  console.keys.assign(data, data + size);
  try {
    screen::ChooseBaud();
  } catch (const OutOfKeys&) {
  }
  return 0;
}
