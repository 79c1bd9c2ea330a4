#pragma once
// The three selection panels of the main menu (keys "3", "4" and "5"): transmission speed,
// frequency and pulse duty. Each is the same framed box beside the main menu with four numbered
// options; it reads one number and, for 1 to 4, shows the matching confirmation on the left
// status field for 800 ms. The choice is only shown: no setting of the program changes.

#include <array>
#include <string_view>

namespace screen {

using PanelTexts = std::array<std::string_view, 4>;

// Draws the panel with the four option texts, reads the entry and confirms a choice of 1 to 4
// (the entry's low 8 bits) with its confirmation text; any other entry, or one that is no
// number, returns at once. Nothing drawn is erased.
void SelectionPanel(PanelTexts options, PanelTexts confirmations);

void ChooseBaud();
void ChooseFrequency();
void ChooseDuty();

}  // namespace screen
