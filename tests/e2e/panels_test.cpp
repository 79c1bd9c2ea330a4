// The selection panels on a real terminal: keys "3", "4" and "5" draw the framed panel in its
// place and colours, the typed entry is echoed in red between the brackets, a choice of 1 to 4
// is confirmed on the left status field, and while the panel waits the probing stands still.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_under_test.h"
#include "tests/support/screen_text.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FarEnd;
using testing_support::ProgramUnderTest;
using testing_support::Repeat;
using testing_support::ScreenCapture;
using testing_support::TerminalColourOf;

const std::string kShort = testing_support::kShortVerdict;
const std::string kPrompt = "Wciśnij 1-4  ";
const std::string kBrackets = "   [   ]    ";

using Options = std::array<std::string, 4>;

const Options kBaudOptions = {"1   2400 bds ", "2-  4800 bds ", "3-  9600 bds ", "4- 10472 bds "};
const Options kFrequencyOptions = {"1-  25 Hz   ", "2-  50 Hz   ", "3-  75 Hz   ", "4- 100 Hz   "};
const Options kDutyOptions = {"1-  25 %    ", "2-  50 %    ", "3-  75 %    ", "4- 100 %    "};

// Rows 7 to 14, columns 41 to 58, as a panel with these options shows them. The options are
// ASCII, so their length is their width on screen.
std::vector<std::string> PanelRows(const Options& options) {
  std::vector<std::string> rows = {"╔[ Menu pomocy ]═╗"};
  for (const std::string& option : options) {
    rows.push_back("║  " + option + Repeat(" ", 14 - static_cast<int>(option.size())) + "║");
  }
  rows.push_back("║  " + kPrompt + " ║");
  rows.push_back("║  " + kBrackets + "  ║");
  rows.push_back("╚" + Repeat("═", 16) + "╝");
  return rows;
}

bool ShowsPanel(const ScreenCapture& screen, const Options& options) {
  const std::vector<std::string> rows = PanelRows(options);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (screen.Text(7 + i, 41, 58) != rows[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

// Presses `key` and waits until the whole panel with `options` is on the screen.
std::optional<ScreenCapture> OpenPanel(ProgramUnderTest& program, const std::string& key,
                                       const Options& options) {
  program.terminal->SendKeys({key});
  return program.terminal->WaitFor(
      [&](const ScreenCapture& screen) { return ShowsPanel(screen, options); },
      testing_support::kScreenTimeout);
}

void ExpectLook(const ScreenCapture& screen, int column, int row, int foreground, bool blink,
                const std::string& what) {
  const auto cell = screen.At(column, row);
  EXPECT_EQ(cell.foreground, TerminalColourOf(foreground)) << what << " at column " << column;
  EXPECT_EQ(cell.background, TerminalColourOf(1)) << what << " at column " << column;
  EXPECT_EQ(cell.blink, blink) << what << " at column " << column;
}

struct Member {
  const char* name;
  const char* key;
  const Options& options;
};

void PrintTo(const Member& member, std::ostream* out) { *out << member.name; }

class MenuPanel : public testing::TestWithParam<Member> {
 protected:
  ProgramUnderTest program{FarEnd::Mode::kEcho, ""};
};

TEST_P(MenuPanel, DrawsTheFramedPanelWithItsOptionsPromptAndBracketsInTheirColours) {
  ASSERT_TRUE(program.WaitUntilProbing()) << program.terminal->Capture().Dump();
  const auto screen = OpenPanel(program, GetParam().key, GetParam().options);
  ASSERT_TRUE(screen) << program.terminal->Capture().Dump();
  SCOPED_TRACE(screen->Dump());

  for (int column = 41; column <= 58; ++column) {
    ExpectLook(*screen, column, 7, 14, false, "frame's top edge and title");
    ExpectLook(*screen, column, 14, 14, false, "frame's bottom edge");
  }
  for (int row = 8; row <= 13; ++row) {
    ExpectLook(*screen, 41, row, 14, false, "frame's left edge");
    ExpectLook(*screen, 58, row, 14, false, "frame's right edge");
    ExpectLook(*screen, 42, row, 7, false, "interior blank, row " + std::to_string(row));
    ExpectLook(*screen, 57, row, 7, false, "interior blank, row " + std::to_string(row));
  }
  for (int row = 8; row <= 11; ++row) {
    for (int column = 44; column < 44 + static_cast<int>(GetParam().options[0].size()); ++column) {
      ExpectLook(*screen, column, row, 15, false, "option " + std::to_string(row - 7));
    }
  }
  for (int column = 44; column <= 56; ++column) ExpectLook(*screen, column, 12, 14, true, "prompt");
  EXPECT_FALSE(screen->At(57, 12).blink) << "the blinking stops with the prompt";
  for (int column = 44; column <= 55; ++column)
    ExpectLook(*screen, column, 13, 4, false, "brackets");

  // Columns 40 and 59 keep the framework's backdrop: the panel covers no more than its frame.
  for (int row = 7; row <= 14; ++row) {
    EXPECT_EQ(screen->Text(row, 40, 40), "░") << "row " << row;
    EXPECT_EQ(screen->Text(row, 59, 59), "░") << "row " << row;
  }
}

TEST_P(MenuPanel, HoldsTheProbingWhileItWaitsForTheNumber) {
  ASSERT_TRUE(program.WaitUntilProbing());
  ASSERT_TRUE(OpenPanel(program, GetParam().key, GetParam().options))
      << program.terminal->Capture().Dump();
  // The last probe byte went out before the panel was drawn; the far end takes it in.
  ASSERT_TRUE(program.far_end.WaitUntilAllReceived(testing_support::kScreenTimeout));
  const std::size_t held = program.far_end.ReceivedCount();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(program.far_end.ReceivedCount(), held) << "no probe byte while the panel waits";

  program.terminal->SendKeys({"9", "Enter"});
  EXPECT_TRUE(program.far_end.WaitForReceived(held + 5, testing_support::kScreenTimeout))
      << "the probing goes on after the entry";
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuPanel,
                         testing::Values(Member{"Speed", "3", kBaudOptions},
                                         Member{"Frequency", "4", kFrequencyOptions},
                                         Member{"Duty", "5", kDutyOptions}),
                         [](const testing::TestParamInfo<Member>& member) {
                           return member.param.name;
                         });

std::string LeftField(const ScreenCapture& screen) { return screen.Text(25, 1, 39); }

const std::string kConfirmed4800 = "wybrałeś 4800  wciśnij enter.." + Repeat(" ", 9);

// The speed panel, open and waiting for its number.
class MenuPanelSpeed : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.WaitUntilProbing()) << program.terminal->Capture().Dump();
    ASSERT_TRUE(OpenPanel(program, "3", kBaudOptions)) << program.terminal->Capture().Dump();
  }

  std::optional<ScreenCapture> WaitForConfirmationOf4800() const {
    return program.terminal->WaitFor(
        [](const ScreenCapture& screen) { return LeftField(screen) == kConfirmed4800; },
        testing_support::kScreenTimeout);
  }

  ProgramUnderTest program{FarEnd::Mode::kEcho, ""};
};

TEST_F(MenuPanelSpeed, TwoConfirms4800OnTheLeftFieldUntilTheProbeAndThePortStaysAt9600) {
  program.terminal->SendKeys({"2", "Enter"});
  const auto confirmed = WaitForConfirmationOf4800();
  ASSERT_TRUE(confirmed) << program.terminal->Capture().Dump();
  EXPECT_EQ(confirmed->At(1, 25).foreground, TerminalColourOf(14));
  EXPECT_EQ(confirmed->At(39, 25).background, TerminalColourOf(1));

  EXPECT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& screen) { return LeftField(screen) == Repeat(" ", 39); },
      testing_support::kScreenTimeout))
      << "the probe after the confirmation's wait clears the left field";
  EXPECT_EQ(program.far_end.SlaveSpeed(), B9600) << "the choice changes no setting";
  const std::size_t before = program.far_end.ReceivedCount();
  EXPECT_TRUE(program.far_end.WaitForReceived(before + 5, testing_support::kScreenTimeout));
  const std::string sent = program.far_end.Received();
  EXPECT_EQ(sent.find_first_not_of('\x55'), std::string::npos) << "the probe byte stays 0x55";
}

TEST_F(MenuPanelSpeed, EscClearsTheTypedLineAndDoesNotLeaveThePanel) {
  program.terminal->SendKeys({"7"});
  ASSERT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& screen) { return screen.Text(13, 49, 49) == "7"; },
      testing_support::kScreenTimeout));
  program.terminal->SendKeys({"Escape"});
  ASSERT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& screen) { return screen.Text(13, 49, 49) == " "; },
      testing_support::kScreenTimeout))
      << program.terminal->Capture().Dump();
  const std::size_t held = program.far_end.ReceivedCount();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(program.far_end.ReceivedCount(), held) << "the panel still waits";
  EXPECT_FALSE(program.terminal->PaneDead());

  program.terminal->SendKeys({"2", "Enter"});
  EXPECT_TRUE(WaitForConfirmationOf4800()) << program.terminal->Capture().Dump();
}

// Empty lines end no entry: each Enter moves the reading one row down, and below row 24 the
// panel's window (rows 1 to 24) scrolls while the status row stays.
TEST_F(MenuPanelSpeed, EmptyEntersMoveTheReadingDownAndScrollRowsOneTo24) {
  const std::string status_row = program.terminal->Capture().Text(25);
  // Eleven Enters take the reading from row 13 to row 24; the twelfth scrolls by one row.
  program.terminal->SendKeys(std::vector<std::string>(12, "Enter"));
  // The whole scroll, top to bottom: tmux may show the top of a flush before the rest of it.
  const auto scrolled = program.terminal->WaitFor(
      [](const ScreenCapture& screen) {
        return screen.Text(1) == Repeat("░", 80) &&
               screen.Text(6, 41, 58) == "╔[ Menu pomocy ]═╗" &&
               screen.Text(13, 41, 58) == "╚" + Repeat("═", 16) + "╝";
      },
      testing_support::kScreenTimeout);
  ASSERT_TRUE(scrolled) << "the title did not scroll off with the panel: "
                        << program.terminal->Capture().Dump();
  SCOPED_TRACE(scrolled->Dump());
  EXPECT_EQ(scrolled->Text(25), status_row) << "the status row stays";
  EXPECT_EQ(LeftField(*scrolled), Repeat(" ", 39)) << "no confirmation";

  program.terminal->SendKeys({"2"});
  EXPECT_TRUE(program.terminal->WaitFor(
      [](const ScreenCapture& screen) { return screen.Text(24, 1, 1) == "2"; },
      testing_support::kScreenTimeout))
      << "the entry is read at column 1 of row 24: " << program.terminal->Capture().Dump();
  program.terminal->SendKeys({"Enter"});
  EXPECT_TRUE(WaitForConfirmationOf4800()) << program.terminal->Capture().Dump();
}

TEST_F(MenuPanelSpeed, AKeyPressedDuringTheConfirmationIsReadByTheNextPass) {
  program.terminal->SendKeys({"2", "Enter", "6"});
  EXPECT_TRUE(WaitForConfirmationOf4800()) << program.terminal->Capture().Dump();
  EXPECT_TRUE(
      program.terminal->WaitForText("[ Podgląd portu hex ]", testing_support::kScreenTimeout))
      << "\"6\" opens the preview after the panel: " << program.terminal->Capture().Dump();
  EXPECT_EQ(program.terminal->Capture().Text(13, 49, 51), "2 ]") << "the entry took no \"6\"";
}

// An entry typed into the frequency panel, and the confirmation it brings, if any.
struct Entry {
  const char* name;
  std::string typed;
  std::string confirmation;  // empty: no confirmation
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << '"' << entry.typed << '"'; }

class MenuPanelEntry : public testing::TestWithParam<Entry> {};

// The far end falls silent while the panel waits, so the Short verdict shows that the probe
// ran again after the entry.
TEST_P(MenuPanelEntry, ConfirmsOnlyAChoiceOfOneToFourByItsLowEightBitsAndProbingGoesOn) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(program.WaitUntilProbing());
  ASSERT_TRUE(OpenPanel(program, "4", kFrequencyOptions)) << program.terminal->Capture().Dump();
  program.far_end.SetMode(FarEnd::Mode::kSilent);

  const std::string& typed = GetParam().typed;
  program.terminal->SendBytes(typed);
  ASSERT_TRUE(program.terminal->WaitFor(
      [&](const ScreenCapture& screen) {
        return screen.Text(13, 49, 48 + static_cast<int>(typed.size())) == typed;
      },
      testing_support::kScreenTimeout))
      << program.terminal->Capture().Dump();
  program.terminal->SendKeys({"Enter"});

  std::vector<std::string> left_fields_seen;
  const auto renewed = program.terminal->WaitFor(
      [&](const ScreenCapture& screen) {
        if (left_fields_seen.empty() || left_fields_seen.back() != LeftField(screen)) {
          left_fields_seen.push_back(LeftField(screen));
        }
        return screen.Text(25, 40, 80).starts_with(kShort);
      },
      testing_support::kScreenTimeout);
  ASSERT_TRUE(renewed) << program.terminal->Capture().Dump();
  EXPECT_EQ(LeftField(*renewed), Repeat(" ", 39));
  EXPECT_FALSE(program.terminal->PaneDead());

  const std::string& confirmation = GetParam().confirmation;
  bool confirmed = false;
  bool any_confirmation = false;
  for (const std::string& field : left_fields_seen) {
    confirmed |= !confirmation.empty() && field.starts_with(confirmation) &&
                 field.substr(confirmation.size()).find_first_not_of(' ') == std::string::npos;
    any_confirmation |= field.find("wybrałeś") != std::string::npos;
  }
  if (confirmation.empty()) {
    EXPECT_FALSE(any_confirmation) << "no confirmation for this entry";
  } else {
    EXPECT_TRUE(confirmed) << "the left field should have shown \"" << confirmation << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frequency, MenuPanelEntry,
    testing::Values(Entry{"One", "1", "wybrałeś 25 Hz  wciśnij enter.."},
                    Entry{"Three", "3", "wybrałeś 75 Hz  wciśnij enter.."},
                    Entry{"TwoFiveSevenIsOne", "257", "wybrałeś 25 Hz  wciśnij enter.."},
                    Entry{"TwoSixtyIsFour", "260", "wybrałeś 100 Hz wciśnij enter.."},
                    Entry{"TwoFiftySixIsZero", "256", ""},
                    Entry{"MinusTwoFiftyFiveIsOne", "-255", "wybrałeś 25 Hz  wciśnij enter.."},
                    Entry{"OnlyTheFirstNumberCounts", "2 7", "wybrałeś 50 Hz wciśnij enter.."},
                    Entry{"BlanksBeforeTheNumber", "  4", "wybrałeś 100 Hz wciśnij enter.."},
                    Entry{"Zero", "0", ""}, Entry{"Five", "5", ""}, Entry{"NinetyNine", "99", ""},
                    Entry{"Letters", "abc", ""}, Entry{"DigitsRunIntoLetters", "12ab", ""}),
    [](const testing::TestParamInfo<Entry>& entry) { return entry.param.name; });

TEST(MenuPanelEcho, TypedEntryShowsInRedFromColumn49AndTheNextPanelCoversItAndTheLongerTexts) {
  ProgramUnderTest program(FarEnd::Mode::kEcho, "");
  ASSERT_TRUE(program.WaitUntilProbing());
  ASSERT_TRUE(OpenPanel(program, "3", kBaudOptions)) << program.terminal->Capture().Dump();

  // Ten digits run over the "]" at column 51 and the frame's right edge at column 58.
  const std::string typed = "1234567890";
  program.terminal->SendBytes(typed);
  const auto echoed = program.terminal->WaitFor(
      [&](const ScreenCapture& screen) { return screen.Text(13, 49, 58) == typed; },
      testing_support::kScreenTimeout);
  ASSERT_TRUE(echoed) << program.terminal->Capture().Dump();
  for (int column = 49; column <= 58; ++column) ExpectLook(*echoed, column, 13, 4, false, "echo");
  EXPECT_EQ(echoed->Text(13, 44, 48), "   [ ") << "the echo starts at column 49";

  // 1234567890 is 0x499602D2: its low 8 bits are 210, no choice.
  program.terminal->SendKeys({"Enter"});
  const auto frequency = OpenPanel(program, "4", kFrequencyOptions);
  ASSERT_TRUE(frequency) << program.terminal->Capture().Dump();
  // The speed options' 13th character is a white blank at column 56; the cleared interior's
  // blank there is light grey.
  for (int row = 8; row <= 11; ++row) {
    EXPECT_EQ(frequency->Text(row, 53, 56), "    ") << "nothing of \"bds \" on row " << row;
    ExpectLook(*frequency, 56, row, 7, false, "interior blank, row " + std::to_string(row));
  }
  ExpectLook(*frequency, 58, 13, 14, false, "the frame's right edge is drawn again");
}

}  // namespace
