#pragma once
// A terminal screen as tmux's capture-pane -e reports it: one UTF-8 glyph per cell with its
// colours (terminal colour numbers, -1 for the default) and attributes.

#include <string>
#include <vector>

namespace testing_support {

struct CapturedCell {
  std::string glyph = " ";
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
};

class ScreenCapture {
 public:
  static ScreenCapture Parse(const std::string& capture_pane_output);

  int Rows() const { return static_cast<int>(rows_.size()); }
  // 1-based, as the program counts; a cell beyond the captured text is a default blank.
  CapturedCell At(int column, int row) const;
  // The glyphs of columns `from` to `to` of `row`, as UTF-8.
  std::string Text(int row, int from = 1, int to = 80) const;
  bool Contains(const std::string& utf8) const;
  // The first row that holds `utf8`, or 0.
  int FindRow(const std::string& utf8) const;
  std::string Dump() const;  // the whole screen as text, for failure messages
  // The rows from `first_row` on, renumbered from 1.
  ScreenCapture RowsFrom(int first_row) const;

 private:
  std::vector<std::vector<CapturedCell>> rows_;
};

// The terminal colour a DOS colour (0-15) is shown in: DOS counts blue as 1, ANSI as 4.
int TerminalColourOf(int dos_colour);

}  // namespace testing_support
