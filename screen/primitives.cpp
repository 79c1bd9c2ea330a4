#include "screen/primitives.h"

#include "screen/colours.h"
#include "screen/console.h"

namespace screen {

namespace {

// Row 25 holds both status fields, each a one-row text window.
constexpr int kStatusRow = 25;
constexpr int kLeftFieldFirst = 1;
constexpr int kLeftFieldLast = 39;
constexpr int kRightFieldFirst = 40;
constexpr int kRightFieldLast = 80;

constexpr auto kTopLeft = "╔"_cp852;
constexpr auto kBottomLeft = "╚"_cp852;
constexpr auto kTopRight = "╗"_cp852;
constexpr auto kBottomRight = "╝"_cp852;
constexpr auto kHorizontal = "═"_cp852;
constexpr auto kVertical = "║"_cp852;

}  // namespace

void StatusLeft(std::string_view text) {
  SetWindow(kLeftFieldFirst, kStatusRow, kLeftFieldLast, kStatusRow);
  SetBackground(kBlue);
  SetForeground(kYellow);
  ClearToLineEnd();
  WriteText(text);
}

void StatusRight(std::string_view text) {
  SetWindow(kRightFieldFirst, kStatusRow, kRightFieldLast, kStatusRow);
  SetBackground(kRed);
  SetForeground(kWhite);
  WriteText(text);
  ClearToLineEnd();
}

void WriteAt(int column, int row, std::string_view text) {
  MoveCursor(column, row);
  WriteText(text);
}

void DrawFrame(int left, int top, int right, int bottom) {
  // The bounds are byte-sized positions, and the runs between the corners are computed in bytes.
  const auto first_column = static_cast<std::uint8_t>(left + 1);
  const auto last_column = static_cast<std::uint8_t>(right - 1);
  const auto first_row = static_cast<std::uint8_t>(top + 1);
  const auto last_row = static_cast<std::uint8_t>(bottom - 1);
  const auto at_left = static_cast<std::uint8_t>(left);
  const auto at_top = static_cast<std::uint8_t>(top);
  const auto at_right = static_cast<std::uint8_t>(right);
  const auto at_bottom = static_cast<std::uint8_t>(bottom);

  WriteAt(at_left, at_top, kTopLeft);
  WriteAt(at_left, at_bottom, kBottomLeft);
  WriteAt(at_right, at_top, kTopRight);
  WriteAt(at_right, at_bottom, kBottomRight);
  for (int column = first_column; column <= last_column; ++column) {
    WriteAt(column, at_top, kHorizontal);
  }
  for (int column = first_column; column <= last_column; ++column) {
    WriteAt(column, at_bottom, kHorizontal);
  }
  for (int row = first_row; row <= last_row; ++row) WriteAt(at_left, row, kVertical);
  for (int row = first_row; row <= last_row; ++row) WriteAt(at_right, row, kVertical);
}

}  // namespace screen
