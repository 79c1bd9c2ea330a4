#pragma once
// The PC's 80x25 text page: cells of one code page 852 byte and one attribute byte (background
// * 16 + foreground, bit 7 blink), as a colour adapter holds them. It knows nothing of
// terminals; the terminal view reads it to draw.

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

class TextPage {
 public:
  using Row = std::array<Cell, kTextColumns>;

  // column 1..80, row 1..25, as DOS programs count them.
  Cell& At(int column, int row) { return rows_[row - 1][column - 1]; }
  const Cell& At(int column, int row) const { return rows_[row - 1][column - 1]; }

  Row& RowAt(int row) { return rows_[row - 1]; }
  const Row& RowAt(int row) const { return rows_[row - 1]; }

  friend bool operator==(const TextPage&, const TextPage&) = default;

 private:
  std::array<Row, kTextRows> rows_{};
};

}  // namespace pc
