// The program comes up on a real terminal: the framework's screen, the banner, the menu, the
// title and the two start-up messages, each in its place and colours.

#include <gtest/gtest.h>

#include "tests/support/program_under_test.h"
#include "tests/support/screen_text.h"

namespace {

using testing_support::FarEnd;
using testing_support::ProgramUnderTest;
using testing_support::Repeat;
using testing_support::ScreenCapture;
using testing_support::TerminalColourOf;

void ExpectColours(const ScreenCapture& screen, int column, int row, int foreground, int background,
                   const char* what) {
  const auto cell = screen.At(column, row);
  EXPECT_EQ(cell.foreground, TerminalColourOf(foreground)) << what;
  EXPECT_EQ(cell.background, TerminalColourOf(background)) << what;
}

class StartUp : public testing::Test {
 protected:
  ProgramUnderTest program{FarEnd::Mode::kEcho, ""};
};

TEST_F(StartUp, DrawsTheBannerTheMenuAndTheTitleOverTheFrameworkScreen) {
  ASSERT_TRUE(program.terminal->WaitForText("Inicjacja portu", testing_support::kStartUpTimeout));
  const ScreenCapture screen = program.terminal->Capture();
  SCOPED_TRACE(screen.Dump());

  EXPECT_EQ(screen.Text(1),
            "     *********** Generator przebiegów prostokątnych na port com-1 ********      ");
  ExpectColours(screen, 20, 1, 14, 1, "title: yellow on blue");

  EXPECT_EQ(screen.Text(3, 15, 66), "╔" + Repeat("═", 50) + "╗");
  EXPECT_EQ(screen.Text(4, 15, 66), "║               ZELMORAK SOFTWARE                  ║");
  EXPECT_EQ(screen.Text(5, 15, 66),
            "╚" + Repeat("═", 24) + "[ prostokat wersja 1.0 ]" + Repeat("═", 2) + "╝");
  ExpectColours(screen, 15, 3, 15, 7, "banner frame: white on light grey");
  ExpectColours(screen, 31, 4, 15, 7, "banner line: white on light grey");

  EXPECT_EQ(screen.Text(7, 3, 39), "╔═[ MENU ]" + Repeat("═", 26) + "╗");
  const char* menu[] = {
      "  1 - Powrót do menu.              ", "  S - Wysyłanie przebiegu na com.  ",
      "  3 - Prędkość transmisji.         ", "  4 - Częstotliwość.               ",
      "  5 - Wypełnienie impulsu.         ", "  6 - Podgląd portu                ",
      "  7 - Zapis transmisji na dysku.   "};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(screen.Text(8 + i, 3, 39), std::string("║") + menu[i] + "║");
  }
  EXPECT_EQ(screen.Text(15, 3, 39), "╚" + Repeat("═", 18) + "[ ESC-wyjście ]" + "══╝");
  ExpectColours(screen, 6, 9, 14, 1, "menu entries: yellow on blue");
  ExpectColours(screen, 3, 9, 15, 1, "menu frame: white on blue");
  ExpectColours(screen, 8, 7, 15, 1, "menu label: white on blue");

  // The framework's backdrop shows wherever the program draws nothing.
  EXPECT_EQ(screen.Text(2), Repeat("░", 80));
  EXPECT_EQ(screen.Text(20), Repeat("░", 80));
  EXPECT_EQ(screen.Text(10, 40, 80), Repeat("░", 41));
}

TEST_F(StartUp, ShowsBothMessagesOnTheLeftStatusFieldInTurn) {
  const auto first = program.terminal->WaitFor(
      [](const ScreenCapture& s) { return s.Text(25, 1, 30) == "Inicjacja portu 9600 bps, COM1"; },
      testing_support::kStartUpTimeout);
  ASSERT_TRUE(first) << program.terminal->Capture().Dump();
  EXPECT_EQ(first->Text(25, 31, 39), Repeat(" ", 9));
  ExpectColours(*first, 1, 25, 14, 1, "left status field: yellow on blue");
  ExpectColours(*first, 39, 25, 14, 1, "left status field reaches column 39");

  const auto second = program.terminal->WaitFor(
      [](const ScreenCapture& s) {
        return s.Text(25, 1, 38) == " Wciśnij 1 Menu  lub Enter wysyłanie  ";
      },
      testing_support::kStartUpTimeout);
  ASSERT_TRUE(second) << program.terminal->Capture().Dump();
  // No verdict yet: the right half still shows the framework's status line.
  EXPECT_NE(second->At(40, 25).background, TerminalColourOf(4));
}

}  // namespace
