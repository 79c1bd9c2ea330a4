#include "platform/terminal/screen_replay.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace terminal {
namespace {

bool AlwaysOneColumn(char32_t) { return true; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last new line";
  return lines;
}

class ScreenReplay : public ::testing::Test {
 protected:
  void Put(int column, int row, std::string_view bytes, std::uint8_t attribute) {
    for (const char byte : bytes)
      screen_.At(column++, row) = {static_cast<std::uint8_t>(byte), attribute};
  }
  std::vector<std::string> Replay(ColourDepth depth = ColourDepth::kSixteen) {
    return Lines(ReplayText(screen_, MakeGlyphTable(true, AlwaysOneColumn), depth));
  }
  pc::TextPage screen_;
};

TEST_F(ScreenReplay, EveryRowInItsColoursThenReset) {
  Put(1, 1, "\xC9\xCD\xBB", 0x1E);
  Put(4, 1, "\xA5", 0x4F);
  const auto lines = Replay();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "\x1b[0;93;44m╔═╗\x1b[0;97;41mą\x1b[0m");
  EXPECT_EQ(lines[1], "\x1b[0m");  // a blank row on black
}

TEST_F(ScreenReplay, ColouredBlanksAreKeptTrailingBlackOnesDropped) {
  Put(1, 25, std::string(80, ' '), 0x4F);
  Put(1, 2, "ab   ", 0x07);
  const auto lines = Replay();
  EXPECT_EQ(lines[24], "\x1b[0;97;41m" + std::string(80, ' ') + "\x1b[0m");
  EXPECT_EQ(lines[1], "\x1b[0;37;40mab\x1b[0m");
}

TEST_F(ScreenReplay, EightColourTerminalGetsBoldForBright) {
  Put(1, 1, "X", 0x0E);
  EXPECT_EQ(Replay(ColourDepth::kEight)[0], "\x1b[0;1;33;40mX\x1b[0m");
}

}  // namespace
}  // namespace terminal
