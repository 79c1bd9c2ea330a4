// The three selection panels: their texts, places and colours on the raw cells, the entry's echo,
// the choice by the entry's low 8 bits, and the confirmation shown for 800 ms.

#include "screen/selection_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "screen/console.h"
#include "screen/cp852.h"
#include "screen/primitives.h"
#include "tests/screen/fake_console.h"

namespace screen_test {
namespace {

using screen::operator""_cp852;
using testing::Each;

// The panel's area, as screen positions.
constexpr int kLeft = 41;
constexpr int kRight = 58;
constexpr int kTop = 7;
constexpr int kBottom = 14;

struct Member {
  const char* name;
  void (*choose)();
  std::array<std::string, 4> option_rows;  // rows 8 to 11, columns 41 to 58
  int option_length;
  std::array<std::string, 4> confirmations;
};

void PrintTo(const Member& member, std::ostream* out) { *out << member.name; }

std::string Cp(std::string_view bytes) { return std::string(bytes); }

// Rows 7, 12, 13 (after an entry of "0") and 14 of every panel, columns 41 to 58.
const std::string kTitleRow = Cp("╔[ Menu pomocy ]═╗"_cp852);
const std::string kPromptRow = Cp("║  Wciśnij 1-4   ║"_cp852);
const std::string kBracketRow = Cp("║     [ 0 ]      ║"_cp852);
const std::string kBottomRow = Cp("╚════════════════╝"_cp852);

const Member kBaud{
    "ChooseBaud",
    screen::ChooseBaud,
    {Cp("║  1   2400 bds  ║"_cp852), Cp("║  2-  4800 bds  ║"_cp852), Cp("║  3-  9600 bds  ║"_cp852),
     Cp("║  4- 10472 bds  ║"_cp852)},
    13,
    {Cp("wybrałeś 2400  wciśnij enter.."_cp852), Cp("wybrałeś 4800  wciśnij enter.."_cp852),
     Cp("wybrałeś 9600   wciśnij enter.."_cp852), Cp("wybrałeś 10472  wciśnij enter.."_cp852)}};

const Member kFrequency{
    "ChooseFrequency",
    screen::ChooseFrequency,
    {Cp("║  1-  25 Hz     ║"_cp852), Cp("║  2-  50 Hz     ║"_cp852), Cp("║  3-  75 Hz     ║"_cp852),
     Cp("║  4- 100 Hz     ║"_cp852)},
    12,
    {Cp("wybrałeś 25 Hz  wciśnij enter.."_cp852), Cp("wybrałeś 50 Hz wciśnij enter.."_cp852),
     Cp("wybrałeś 75 Hz  wciśnij enter.."_cp852), Cp("wybrałeś 100 Hz wciśnij enter.."_cp852)}};

const Member kDuty{
    "ChooseDuty",
    screen::ChooseDuty,
    {Cp("║  1-  25 %      ║"_cp852), Cp("║  2-  50 %      ║"_cp852), Cp("║  3-  75 %      ║"_cp852),
     Cp("║  4- 100 %      ║"_cp852)},
    12,
    {Cp("wybrałeś 25 %   wciśnij enter.."_cp852), Cp("wybrałeś 50 %  wciśnij enter.."_cp852),
     Cp("wybrałeś 75 %   wciśnij enter.."_cp852), Cp("wybrałeś 100 %  wciśnij enter.."_cp852)}};

class PanelTest : public ConsoleTest, public testing::WithParamInterface<Member> {
 protected:
  void Choose(std::string_view keys) {
    console.Type(keys);
    GetParam().choose();
  }
};

TEST_P(PanelTest, DrawsItsTextsInPlace) {
  Choose("0\r");
  EXPECT_EQ(Text(kTop, kLeft, kRight), kTitleRow);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(Text(8 + n, kLeft, kRight), GetParam().option_rows[n]) << "option " << n + 1;
  }
  EXPECT_EQ(Text(12, kLeft, kRight), kPromptRow);
  EXPECT_EQ(Text(13, kLeft, kRight), kBracketRow);
  EXPECT_EQ(Text(kBottom, kLeft, kRight), kBottomRow);
}

TEST_P(PanelTest, DrawsEachElementInItsColours) {
  Choose("0\r");
  EXPECT_THAT(Attributes(kTop, kLeft, kRight), Each(0x1E));  // frame and title, yellow
  EXPECT_THAT(Attributes(kBottom, kLeft, kRight), Each(0x1E));
  for (int row = 8; row <= 13; ++row) {
    EXPECT_EQ(At(kLeft, row).attribute, 0x1E);
    EXPECT_EQ(At(kRight, row).attribute, 0x1E);
    EXPECT_THAT(Attributes(row, 42, 43), Each(0x17)) << "row " << row;  // interior, light grey
    EXPECT_EQ(At(57, row).attribute, 0x17);
  }
  const int option_end = 44 + GetParam().option_length - 1;
  for (int row = 8; row <= 11; ++row) {
    EXPECT_THAT(Attributes(row, 44, option_end), Each(0x1F)) << "row " << row;  // white
    EXPECT_THAT(Attributes(row, option_end + 1, 57), Each(0x17));
  }
  EXPECT_THAT(Attributes(12, 44, 56), Each(0x9E));  // the prompt blinks, yellow
  EXPECT_THAT(Attributes(13, 44, 55), Each(0x14));  // brackets and echo, red
}

TEST_P(PanelTest, LeavesTheRestOfTheScreenAlone) {
  Fill('.');
  Choose("0\r");
  EXPECT_EQ(Text(6, 1, 80), std::string(80, '.'));
  EXPECT_EQ(Text(15, 1, 80), std::string(80, '.'));
  EXPECT_EQ(Text(10, 1, 40), std::string(40, '.'));
  EXPECT_EQ(Text(10, 59, 80), std::string(22, '.'));
}

TEST_P(PanelTest, ConfirmsEachChoiceOnTheLeftStatusFieldFor800Ms) {
  for (int choice = 1; choice <= 4; ++choice) {
    console.delays.clear();
    Choose(std::to_string(choice) + "\r");
    ASSERT_EQ(console.delays.size(), 1u) << "choice " << choice;
    EXPECT_EQ(console.delays[0].milliseconds, 800);
    const std::string& text = GetParam().confirmations[choice - 1];
    const pc::TextPage& shown = console.delays[0].screen;
    EXPECT_EQ(screen_test::Text(shown, 25, 1, 39), text + std::string(39 - text.size(), ' '));
    EXPECT_THAT(screen_test::Attributes(shown, 25, 1, 39), Each(0x1E));
  }
}

TEST_P(PanelTest, RedrawnOverAnotherPanelLeavesNothingOfIt) {
  // Over the speed panel (the speed panel itself over the duty panel), after a long echo there.
  const auto other =
      GetParam().choose == screen::ChooseBaud ? screen::ChooseDuty : screen::ChooseBaud;
  console.Type("77777777\r0\r");  // 77777777 mod 256 is 113: no choice
  other();
  GetParam().choose();

  FakeConsole fresh;  // the same panel on a blank screen
  fresh.Type("0\r");
  platform::UseConsoleBackend(fresh);
  GetParam().choose();
  for (int row = kTop; row <= kBottom; ++row) {
    EXPECT_EQ(Text(row, kLeft, kRight), screen_test::Text(fresh.cells, row, kLeft, kRight));
    EXPECT_EQ(Attributes(row, kLeft, kRight),
              screen_test::Attributes(fresh.cells, row, kLeft, kRight));
  }
}

INSTANTIATE_TEST_SUITE_P(Members, PanelTest, testing::Values(kBaud, kFrequency, kDuty),
                         [](const auto& member) { return std::string(member.param.name); });

struct EntryCase {
  std::string_view keys;
  std::optional<std::string_view> confirmation;  // of ChooseBaud, or nothing shown
};

class BaudEntryTest : public ConsoleTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(BaudEntryTest, ChoosesByTheLow8BitsOfTheFirstNumber) {
  screen::StatusLeft("przed");
  const std::string before = Text(25, 1, 80);
  console.Type(GetParam().keys);
  screen::ChooseBaud();
  EXPECT_TRUE(console.keys.empty());
  if (GetParam().confirmation) {
    ASSERT_EQ(console.delays.size(), 1u);
    EXPECT_EQ(console.delays[0].milliseconds, 800);
    const std::string_view text = *GetParam().confirmation;
    EXPECT_EQ(screen_test::Text(console.delays[0].screen, 25, 1, 39),
              std::string(text) + std::string(39 - text.size(), ' '));
  } else {
    EXPECT_TRUE(console.delays.empty());
    EXPECT_EQ(Text(25, 1, 80), before);
  }
}

constexpr auto kBaud1 = "wybrałeś 2400  wciśnij enter.."_cp852;
constexpr auto kBaud2 = "wybrałeś 4800  wciśnij enter.."_cp852;
constexpr auto kBaud4 = "wybrałeś 10472  wciśnij enter.."_cp852;

INSTANTIATE_TEST_SUITE_P(
    Entries, BaudEntryTest,
    testing::Values(EntryCase{"2\r", kBaud2}, EntryCase{"257\r", kBaud1},
                    EntryCase{"260\r", kBaud4}, EntryCase{"256\r", std::nullopt},
                    EntryCase{"-255\r", kBaud1}, EntryCase{"2 7\r", kBaud2},
                    EntryCase{"  2\r", kBaud2}, EntryCase{"\r\r2\r", kBaud2},
                    EntryCase{"$102\r", kBaud2}, EntryCase{"-$FF\r", kBaud1},
                    EntryCase{"0\r", std::nullopt}, EntryCase{"5\r", std::nullopt},
                    EntryCase{"99\r", std::nullopt}, EntryCase{"-1\r", std::nullopt},
                    EntryCase{"abc\r", std::nullopt}, EntryCase{"12ab\r", std::nullopt},
                    EntryCase{"99999999999\r", std::nullopt}, EntryCase{"7 2\r", std::nullopt}));

TEST_F(ConsoleTest, EntryEchoesInRedFromColumn49OfRow13) {
  console.Type("123\r");
  screen::ChooseFrequency();
  EXPECT_EQ(Text(13, 47, 52), "[ 123 ");  // the third digit covers the "]"
  EXPECT_THAT(Attributes(13, 49, 51), Each(0x14));
}

TEST_F(ConsoleTest, LongEntryRunsOverTheFramesRightEdge) {
  console.Type("000000000000\r");
  screen::ChooseDuty();
  EXPECT_EQ(Text(13, 49, 61), "000000000000 ");
}

TEST_F(ConsoleTest, WithoutAChoiceThePanelsWindowAndTheEntryColoursStaySelected) {
  console.Type("9\r");
  screen::ChooseBaud();
  ExpectCursorAt(1, 14);  // where the entry's Enter left it
  EXPECT_EQ(At(1, 14).attribute, 0x14);
}

TEST_F(ConsoleTest, AfterAChoiceTheLeftStatusFieldStaysSelected) {
  console.Type("1\r");
  screen::ChooseBaud();
  ExpectCursorAt(31, 25);  // right after the 30-character confirmation
  EXPECT_EQ(At(31, 25).attribute, 0x1E);
}

class EmptyEnterTest : public ConsoleTest, public testing::WithParamInterface<int> {};

// The entry starts on row 13; each empty Enter moves it one row down (the Enter after the 7 as
// well, so the largest count here keeps that one from scrolling).
TEST_P(EmptyEnterTest, MovesTheEntryOneRowDown) {
  console.Type(std::string(static_cast<std::size_t>(GetParam()), '\r') + "7\r");
  screen::ChooseBaud();
  EXPECT_EQ(At(1, 13 + GetParam()).character, '7');
  EXPECT_EQ(At(1, 13 + GetParam()).attribute, 0x14);
}

INSTANTIATE_TEST_SUITE_P(Rows, EmptyEnterTest, testing::Values(1, 2, 5, 10));

TEST_F(ConsoleTest, EmptyEntersBelowRow24ScrollRows1To24AndRow25Stays) {
  screen::StatusRight("stan");
  console.Type(std::string(12, '\r') + "0\r");  // the 12th Enter and the last one scroll
  screen::ChooseBaud();
  EXPECT_EQ(Text(kTop - 2, kLeft, kRight), kTitleRow);
  EXPECT_EQ(Text(kBottom - 2, kLeft, kRight), kBottomRow);
  EXPECT_EQ(At(1, 23).character, '0');
  EXPECT_EQ(Text(24, 1, 80), std::string(80, ' '));
  EXPECT_THAT(Attributes(24, 1, 80), Each(0x14));
  EXPECT_EQ(Text(25, 40, 80), "stan" + std::string(37, ' '));
  EXPECT_THAT(Attributes(25, 40, 80), Each(0x4F));
}

TEST_F(ConsoleTest, PanelHasNoKeyThatLeavesIt) {
  console.Type("\x1b\x03q\x1b\r\r");  // Esc, Ctrl-C, and a "q" taken back: no entry yet
  EXPECT_THROW(screen::ChooseBaud(), NoKeyScripted);
  EXPECT_TRUE(console.delays.empty());
}

}  // namespace
}  // namespace screen_test
