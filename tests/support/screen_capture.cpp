#include "tests/support/screen_capture.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace testing_support {

namespace {

struct Pen {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
};

std::vector<int> SgrParameters(const std::string& text) {
  std::vector<int> parameters;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ';')) parameters.push_back(item.empty() ? 0 : std::stoi(item));
  if (parameters.empty()) parameters.push_back(0);
  return parameters;
}

void ApplySgr(const std::vector<int>& parameters, Pen& pen) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int p = parameters[i];
    if (p == 0)
      pen = Pen{};
    else if (p == 1)
      pen.bold = true;
    else if (p == 22)
      pen.bold = false;
    else if (p == 5)
      pen.blink = true;
    else if (p == 25)
      pen.blink = false;
    else if (p >= 30 && p <= 37)
      pen.foreground = p - 30;
    else if (p == 39)
      pen.foreground = -1;
    else if (p >= 40 && p <= 47)
      pen.background = p - 40;
    else if (p == 49)
      pen.background = -1;
    else if (p >= 90 && p <= 97)
      pen.foreground = p - 90 + 8;
    else if (p >= 100 && p <= 107)
      pen.background = p - 100 + 8;
    else if ((p == 38 || p == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
      (p == 38 ? pen.foreground : pen.background) = parameters[i + 2];
      i += 2;
    }
  }
}

std::size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
}

std::vector<CapturedCell> ParseRow(const std::string& line, Pen& pen) {
  std::vector<CapturedCell> row;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') ApplySgr(SgrParameters(line.substr(i + 2, end - i - 2)), pen);
      i = end + 1;
      continue;
    }
    const std::size_t length = Utf8Length(static_cast<unsigned char>(line[i]));
    row.push_back({line.substr(i, length), pen.foreground, pen.background, pen.bold, pen.blink});
    i += length;
  }
  return row;
}

}  // namespace

ScreenCapture ScreenCapture::Parse(const std::string& capture_pane_output) {
  ScreenCapture capture;
  std::stringstream stream(capture_pane_output);
  std::string line;
  Pen pen;
  while (std::getline(stream, line)) capture.rows_.push_back(ParseRow(line, pen));
  return capture;
}

CapturedCell ScreenCapture::At(int column, int row) const {
  if (row < 1 || row > Rows()) return {};
  const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (column < 1 || column > static_cast<int>(cells.size())) return {};
  return cells[static_cast<std::size_t>(column - 1)];
}

std::string ScreenCapture::Text(int row, int from, int to) const {
  std::string text;
  for (int column = from; column <= to; ++column) text += At(column, row).glyph;
  return text;
}

bool ScreenCapture::Contains(const std::string& utf8) const { return FindRow(utf8) != 0; }

int ScreenCapture::FindRow(const std::string& utf8) const {
  for (int row = 1; row <= Rows(); ++row) {
    if (Text(row).find(utf8) != std::string::npos) return row;
  }
  return 0;
}

std::string ScreenCapture::Dump() const {
  std::string dump;
  for (int row = 1; row <= Rows(); ++row) dump += Text(row) + "\n";
  return dump;
}

ScreenCapture ScreenCapture::RowsFrom(int first_row) const {
  ScreenCapture rest;
  for (int row = std::max(first_row, 1); row <= Rows(); ++row) {
    rest.rows_.push_back(rows_[static_cast<std::size_t>(row - 1)]);
  }
  return rest;
}

int TerminalColourOf(int dos_colour) {
  constexpr std::array<int, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiOfDos[static_cast<std::size_t>(dos_colour & 7)] + (dos_colour & 8);
}

}  // namespace testing_support
