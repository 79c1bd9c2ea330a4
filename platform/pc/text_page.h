#pragma once
// The 80x25 text screen as the program sees it: cells of one code page 852 byte and one
// attribute byte (background * 16 + foreground, bit 7 blink), exactly like a PC's text page.
// It knows nothing of terminals; the terminal view reads it to draw.

#include <array>
#include <cstdint>

namespace screen {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen {
 public:
  using Row = std::array<Cell, kScreenColumns>;

  // column 1..80, row 1..25, as the program counts them.
  Cell& At(int column, int row) { return rows_[row - 1][column - 1]; }
  const Cell& At(int column, int row) const { return rows_[row - 1][column - 1]; }

  Row& RowAt(int row) { return rows_[row - 1]; }
  const Row& RowAt(int row) const { return rows_[row - 1]; }

  friend bool operator==(const TextScreen&, const TextScreen&) = default;

 private:
  std::array<Row, kScreenRows> rows_{};
};

}  // namespace screen
