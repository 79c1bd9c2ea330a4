#include "platform/dos/framework.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/console_backend.h"
#include "platform/dos/exit_chain.h"
#include "platform/pc/text_page.h"

namespace dos {

namespace {

constexpr std::uint8_t kMenuBarAttribute = 0x70;         // black on light grey
constexpr std::uint8_t kBackdropAttribute = 0x71;        // blue on light grey
constexpr std::uint8_t kStatusLineAttribute = 0x70;      // black on light grey
constexpr std::uint8_t kStatusShortcutAttribute = 0x74;  // red on light grey
constexpr std::uint8_t kLightShade = 0xB0;

// The status line's one entry; the part between tildes is its shortcut, drawn highlighted.
constexpr std::string_view kStatusEntry = "~Alt-X~ Exit";

std::function<void()> give_back;
ExitHandler saved_exit_handler = nullptr;

void FrameworkExitHandler() {
  ExitChainHead() = saved_exit_handler;
  if (give_back) give_back();
}

void FillRow(pc::TextPage& cells, int row, std::uint8_t character, std::uint8_t attribute) {
  for (pc::Cell& cell : cells.RowAt(row)) cell = {character, attribute};
}

void DrawStatusLine(pc::TextPage& cells) {
  FillRow(cells, pc::kTextRows, ' ', kStatusLineAttribute);
  int column = 2;
  bool shortcut = false;
  for (const char character : kStatusEntry) {
    if (character == '~') {
      shortcut = !shortcut;
      continue;
    }
    cells.At(column++, pc::kTextRows) = {
        static_cast<std::uint8_t>(character),
        shortcut ? kStatusShortcutAttribute : kStatusLineAttribute};
  }
}

}  // namespace

void FrameworkDriversStartUp(std::function<void()> give_terminal_back) {
  give_back = std::move(give_terminal_back);
  saved_exit_handler = ExitChainHead();
  ExitChainHead() = FrameworkExitHandler;
}

void ConstructApplication() {
  pc::TextPage& cells = platform::Console().Screen();
  FillRow(cells, 1, ' ', kMenuBarAttribute);
  for (int row = 2; row < pc::kTextRows; ++row) {
    FillRow(cells, row, kLightShade, kBackdropAttribute);
  }
  DrawStatusLine(cells);
}

}  // namespace dos
