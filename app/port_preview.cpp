#include "app/port_preview.h"

#include "screen/colours.h"
#include "screen/console.h"
#include "screen/cp852.h"
#include "screen/primitives.h"
#include "serial/serial_driver.h"

namespace app {

using screen::operator""_cp852;

bool PreviewOn = false;

namespace {

constexpr auto kPreviewTitle = "[ Podgląd portu hex ]"_cp852;
constexpr auto kCapturingMessage = "dane przechwytywane  .."_cp852;
constexpr auto kInteriorBlank =
    "                                                                      "_cp852;
static_assert(kInteriorBlank.size() == 70);

constexpr std::uint8_t kFirstPosition = 28;
constexpr std::uint8_t kRepeatedFirst = 29;
constexpr int kRepeatedLength = 8;  // positions 29 to 36
constexpr int kRepeats = 4;
constexpr std::uint8_t kLastPosition = 37;

}  // namespace

std::array<std::uint8_t, PreviewValueCount> PreviewPositions() {
  std::array<std::uint8_t, PreviewValueCount> positions{};
  std::size_t next = 0;
  positions[next++] = kFirstPosition;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    for (int offset = 0; offset < kRepeatedLength; ++offset) {
      positions[next++] = static_cast<std::uint8_t>(kRepeatedFirst + offset);
    }
  }
  positions[next] = kLastPosition;
  return positions;
}

void ShowPreviewPanel() {
  screen::SetWindow(1, 1, 80, 25);
  screen::SetForeground(screen::kYellow);
  screen::SetBackground(screen::kBlue);
  screen::DrawFrame(3, 17, 74, 19);
  screen::MoveCursor(5, 17);
  screen::WriteText(kPreviewTitle);
  screen::MoveCursor(4, 18);
  screen::SetForeground(screen::kLightGrey);
  screen::WriteText(kInteriorBlank);
  screen::StatusLeft(kCapturingMessage);
  screen::DelayMs(500);
  PreviewOn = true;
}

void WritePreviewLine() {
  static const std::array<std::uint8_t, PreviewValueCount> kPositions = PreviewPositions();
  screen::SetBackground(screen::kBlue);
  screen::SetForeground(screen::kWhite);
  screen::SetWindow(4, 18, 74, 18);
  screen::MoveCursor(1, 1);
  screen::WriteText(" ");
  for (const std::uint8_t position : kPositions) {
    screen::WriteText(screen::HexByte(serial::RxBuffer[position]));
  }
}

}  // namespace app
