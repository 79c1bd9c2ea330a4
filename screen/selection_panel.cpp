#include "screen/selection_panel.h"

#include <cstdint>
#include <optional>

#include "screen/colours.h"
#include "screen/console.h"
#include "screen/cp852.h"
#include "screen/primitives.h"

namespace screen {

namespace {

// The panel's window leaves the status row out, and it begins at (1,1), so the positions below
// are screen positions.
constexpr int kPanelRight = 80;
constexpr int kPanelBottom = 24;

constexpr int kFrameLeft = 41;
constexpr int kFrameTop = 7;
constexpr int kFrameRight = 58;
constexpr int kFrameBottom = 14;
constexpr int kInteriorLeft = 42;
constexpr int kTextColumn = 44;
constexpr int kFirstOptionRow = 8;
constexpr int kPromptRow = 12;
constexpr int kBracketRow = 13;
constexpr int kEntryColumn = 49;  // the middle of the three blanks between the brackets

constexpr std::uint8_t kBlinkingYellow = kYellow + kBlink;  // 142

constexpr std::uint16_t kConfirmationMs = 800;

constexpr auto kTitle = "[ Menu pomocy ]"_cp852;
constexpr auto kInteriorBlank = "                "_cp852;
constexpr auto kPrompt = "Wciśnij 1-4  "_cp852;
constexpr auto kBrackets = "   [   ]    "_cp852;
static_assert(kTitle.size() == 15 && kInteriorBlank.size() == 16);
static_assert(kPrompt.size() == 13 && kBrackets.size() == 12);

constexpr auto kBaud1 = "1   2400 bds "_cp852;
constexpr auto kBaud2 = "2-  4800 bds "_cp852;
constexpr auto kBaud3 = "3-  9600 bds "_cp852;
constexpr auto kBaud4 = "4- 10472 bds "_cp852;
constexpr auto kBaudChosen1 = "wybrałeś 2400  wciśnij enter.."_cp852;
constexpr auto kBaudChosen2 = "wybrałeś 4800  wciśnij enter.."_cp852;
constexpr auto kBaudChosen3 = "wybrałeś 9600   wciśnij enter.."_cp852;
constexpr auto kBaudChosen4 = "wybrałeś 10472  wciśnij enter.."_cp852;

constexpr auto kFrequency1 = "1-  25 Hz   "_cp852;
constexpr auto kFrequency2 = "2-  50 Hz   "_cp852;
constexpr auto kFrequency3 = "3-  75 Hz   "_cp852;
constexpr auto kFrequency4 = "4- 100 Hz   "_cp852;
constexpr auto kFrequencyChosen1 = "wybrałeś 25 Hz  wciśnij enter.."_cp852;
constexpr auto kFrequencyChosen2 = "wybrałeś 50 Hz wciśnij enter.."_cp852;
constexpr auto kFrequencyChosen3 = "wybrałeś 75 Hz  wciśnij enter.."_cp852;
constexpr auto kFrequencyChosen4 = "wybrałeś 100 Hz wciśnij enter.."_cp852;

constexpr auto kDuty1 = "1-  25 %    "_cp852;
constexpr auto kDuty2 = "2-  50 %    "_cp852;
constexpr auto kDuty3 = "3-  75 %    "_cp852;
constexpr auto kDuty4 = "4- 100 %    "_cp852;
constexpr auto kDutyChosen1 = "wybrałeś 25 %   wciśnij enter.."_cp852;
constexpr auto kDutyChosen2 = "wybrałeś 50 %  wciśnij enter.."_cp852;
constexpr auto kDutyChosen3 = "wybrałeś 75 %   wciśnij enter.."_cp852;
constexpr auto kDutyChosen4 = "wybrałeś 100 %  wciśnij enter.."_cp852;

void DrawPanel(const PanelTexts& options) {
  SetWindow(1, 1, kPanelRight, kPanelBottom);
  SetForeground(kYellow);
  SetBackground(kBlue);
  DrawFrame(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom);
  WriteAt(kInteriorLeft, kFrameTop, kTitle);
  // An earlier panel's longer texts must not show through.
  SetForeground(kLightGrey);
  for (int row = kFrameTop + 1; row < kFrameBottom; ++row)
    WriteAt(kInteriorLeft, row, kInteriorBlank);
  SetForeground(kWhite);
  for (int n = 0; n < 4; ++n) WriteAt(kTextColumn, kFirstOptionRow + n, options[n]);
  SetForeground(kBlinkingYellow);
  WriteAt(kTextColumn, kPromptRow, kPrompt);
  SetForeground(kRed);
  WriteAt(kTextColumn, kBracketRow, kBrackets);
  MoveCursor(kEntryColumn, kBracketRow);
}

}  // namespace

void SelectionPanel(PanelTexts options, PanelTexts confirmations) {
  DrawPanel(options);
  const std::optional<std::int32_t> entry = ReadNumber();
  if (!entry) return;  // no number typed: no choice, like any number outside 1 to 4
  // Only the low 8 bits count; a negative entry by its two's complement.
  const auto choice = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*entry));
  if (choice < 1 || choice > 4) return;
  StatusLeft(confirmations[choice - 1]);
  DelayMs(kConfirmationMs);
}

void ChooseBaud() {
  SelectionPanel({kBaud1, kBaud2, kBaud3, kBaud4},
                 {kBaudChosen1, kBaudChosen2, kBaudChosen3, kBaudChosen4});
}

void ChooseFrequency() {
  SelectionPanel({kFrequency1, kFrequency2, kFrequency3, kFrequency4},
                 {kFrequencyChosen1, kFrequencyChosen2, kFrequencyChosen3, kFrequencyChosen4});
}

void ChooseDuty() {
  SelectionPanel({kDuty1, kDuty2, kDuty3, kDuty4},
                 {kDutyChosen1, kDutyChosen2, kDutyChosen3, kDutyChosen4});
}

}  // namespace screen
