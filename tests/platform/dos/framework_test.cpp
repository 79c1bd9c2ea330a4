#include "platform/dos/framework.h"

#include <gtest/gtest.h>

#include "platform/console_backend.h"
#include "platform/dos/exit_chain.h"

namespace dos {
namespace {

class CellsOnly final : public platform::ConsoleBackend {
 public:
  pc::TextPage& Screen() override { return cells; }
  bool KeyWaiting() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
  void DelayMs(std::uint16_t) override {}
  pc::TextPage cells;
};

std::string RowText(const pc::TextPage& cells, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text += static_cast<char>(cells.At(column, row).character);
  }
  return text;
}

TEST(Framework, TheApplicationDrawsItsDefaultScreenAtOnce) {
  CellsOnly console;
  platform::UseConsoleBackend(console);
  ConstructApplication();

  const pc::TextPage& cells = console.cells;
  EXPECT_EQ(RowText(cells, 1, 1, 80), std::string(80, ' '));
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(RowText(cells, row, 1, 80), std::string(80, '\xB0')) << "row " << row;
  }
  EXPECT_EQ(RowText(cells, 25, 1, 12), " Alt-X Exit ");
  // The shortcut between the tildes stands out from the rest of the status line.
  EXPECT_NE(cells.At(2, 25).attribute, cells.At(8, 25).attribute);
  EXPECT_EQ(cells.At(2, 25).attribute, cells.At(6, 25).attribute);
  EXPECT_EQ(cells.At(8, 25).attribute, cells.At(80, 25).attribute);
}

int gave_back = 0;
ExitHandler earlier_saved = nullptr;
bool earlier_ran = false;
void EarlierHandler() {
  ExitChainHead() = earlier_saved;
  earlier_ran = true;
}

TEST(Framework, ItsExitHandlerGivesTheTerminalBackThenRunsTheEarlierEntries) {
  earlier_saved = nullptr;
  ExitChainHead() = EarlierHandler;
  FrameworkDriversStartUp([] { ++gave_back; });

  RunExitChain();

  EXPECT_EQ(gave_back, 1);
  EXPECT_TRUE(earlier_ran);
}

}  // namespace
}  // namespace dos
