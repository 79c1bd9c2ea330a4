#pragma once
// A scripted console for the screen tests: the cells are a plain TextPage, the keyboard plays
// back a queue of key bytes, and the clock records every wait with the screen as it stood then.
// Asking for a key when none is scripted throws, so a read that would wait for ever fails the
// test instead of hanging it.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_backend.h"
#include "screen/console.h"
#include "platform/pc/text_page.h"

namespace screen_test {

struct NoKeyScripted : std::runtime_error {
  NoKeyScripted() : std::runtime_error("the code under test waits for a key nobody will press") {}
};

struct RecordedDelay {
  std::uint16_t milliseconds;
  pc::TextPage screen;  // as it was shown during the wait
};

class FakeConsole : public platform::ConsoleBackend {
 public:
  pc::TextPage& Screen() override { return cells; }
  bool KeyWaiting() override { return !keys.empty(); }
  std::uint8_t ReadKey() override {
    if (keys.empty()) throw NoKeyScripted();
    const std::uint8_t key = keys.front();
    keys.pop_front();
    return key;
  }
  void DelayMs(std::uint16_t milliseconds) override { delays.push_back({milliseconds, cells}); }

  // Queues key bytes; use a std::string_view literal ("\0;"sv) for extended keys.
  void Type(std::string_view bytes) {
    for (const char byte : bytes) keys.push_back(static_cast<std::uint8_t>(byte));
  }

  pc::TextPage cells;
  std::deque<std::uint8_t> keys;
  std::vector<RecordedDelay> delays;
};

// The raw bytes of columns first..last of a row.
inline std::string Text(const pc::TextPage& cells, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(cells.At(column, row).character);
  }
  return text;
}

inline std::vector<std::uint8_t> Attributes(const pc::TextPage& cells, int row, int first,
                                            int last) {
  std::vector<std::uint8_t> attributes;
  for (int column = first; column <= last; ++column) {
    attributes.push_back(cells.At(column, row).attribute);
  }
  return attributes;
}

// Every test starts from the console's start-up state on a fresh, blank screen.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::UseConsoleBackend(console);
    screen::SetWindow(1, 1, pc::kTextColumns, pc::kTextRows);
    screen::SetBackground(0);
    screen::SetForeground(7);
  }

  std::string Text(int row, int first, int last) const {
    return screen_test::Text(console.cells, row, first, last);
  }
  std::vector<std::uint8_t> Attributes(int row, int first, int last) const {
    return screen_test::Attributes(console.cells, row, first, last);
  }
  const pc::Cell& At(int column, int row) const { return console.cells.At(column, row); }

  // Fills the whole screen with one byte, so that what an operation leaves alone shows.
  void Fill(char character) {
    for (int row = 1; row <= pc::kTextRows; ++row) {
      for (auto& cell : console.cells.RowAt(row))
        cell.character = static_cast<std::uint8_t>(character);
    }
  }

  // Where the cursor stands, seen by writing one marker byte there (which moves the cursor on).
  void ExpectCursorAt(int column, int row) {
    constexpr char kMarker = '\x7F';
    screen::WriteText({&kMarker, 1});
    EXPECT_EQ(At(column, row).character, 0x7F) << "cursor not at (" << column << "," << row << ")";
  }

  FakeConsole console;
};

}  // namespace screen_test
