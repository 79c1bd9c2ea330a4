#pragma once
// The port preview: key "6" opens a panel on rows 17 to 19, and from then on every pass shows
// bytes of the receive buffer in hexadecimal on row 18.

#include <array>
#include <cstdint>

namespace app {

// Set by the first "6", never cleared.
extern bool PreviewOn;

inline constexpr int PreviewValueCount = 34;

// The buffer position each value of the preview line shows, left to right: position 28, then
// 29 to 36 four times over, then 37.
std::array<std::uint8_t, PreviewValueCount> PreviewPositions();

void ShowPreviewPanel();
void WritePreviewLine();

}  // namespace app
