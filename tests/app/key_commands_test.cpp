#include "app/key_commands.h"

#include <gtest/gtest.h>

#include "app/port_preview.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

// A console for the pause: it only counts its 1 ms steps, and a key shows up after a given
// number of them.
class PauseClock final : public platform::ConsoleBackend {
 public:
  pc::TextPage& Screen() override { return cells; }
  bool KeyWaiting() override { return steps >= key_after_steps; }
  std::uint8_t ReadKey() override { return 'x'; }
  void DelayMs(std::uint16_t milliseconds) override {
    ASSERT_EQ(milliseconds, 1);
    ++steps;
  }
  pc::TextPage cells;
  long steps = 0;
  long key_after_steps = 1L << 40;
};

TEST(WaitKeyOrTimeout, WithoutAKeyTheCounterPassesTheLimitByOneStep) {
  const struct {
    std::int32_t limit;
    long steps;
  } cases[] = {{30000, 30001}, {0, 1}, {5, 6}, {-3, 1}};
  for (const auto& c : cases) {
    PauseClock clock;
    platform::UseConsoleBackend(clock);
    app::WaitKeyOrTimeout(c.limit);
    EXPECT_EQ(clock.steps, c.steps) << "limit " << c.limit;
  }
}

TEST(WaitKeyOrTimeout, AWaitingKeyEndsThePauseAndStaysWaiting) {
  PauseClock clock;
  clock.key_after_steps = 250;
  platform::UseConsoleBackend(clock);
  app::WaitKeyOrTimeout(app::PauseLimit);
  EXPECT_EQ(clock.steps, 250);
  EXPECT_TRUE(clock.KeyWaiting());
}

TEST(WaitKeyOrTimeout, AKeyAlreadyWaitingEndsThePauseAfterItsFirstStep) {
  PauseClock clock;
  clock.key_after_steps = 0;
  platform::UseConsoleBackend(clock);
  app::WaitKeyOrTimeout(app::PauseLimit);
  EXPECT_EQ(clock.steps, 1);
}

class RunKeyCommandTest : public AppTest {};

TEST_F(RunKeyCommandTest, KeysWithoutACommandChangeNothing) {
  const pc::TextPage before = console.cells;
  for (const int key :
       std::initializer_list<int>{'S', '7', '2', '8', '9', '0', 13, 0, 27, 'q', 'Q', 'a', 3, 45}) {
    app::RunKeyCommand(static_cast<std::uint8_t>(key));
    EXPECT_TRUE(console.delays.empty()) << "key " << key;
    EXPECT_TRUE(console.cells == before) << "key " << key;
  }
  EXPECT_FALSE(app::PreviewOn);
}

TEST_F(RunKeyCommandTest, OnePausesUntilAKeyIsWaiting) {
  console.during_wait = [this] {
    if (console.delays.size() == 3) console.Type("x");
  };
  app::RunKeyCommand('1');
  EXPECT_EQ(console.delays.size(), 3u);
  EXPECT_EQ(console.keys.size(), 1u) << "the key is left for the next pass";
}

TEST_F(RunKeyCommandTest, PanelKeysOpenTheirPanels) {
  const struct {
    std::uint8_t key;
    std::string first_option;
  } cases[] = {
      {'3', "1   2400 bds "},
      {'4', "1-  25 Hz   "},
      {'5', "1-  25 %    "},
  };
  for (const auto& c : cases) {
    console.Type("9\r");
    app::RunKeyCommand(c.key);
    EXPECT_EQ(Text(7, 42, 56), "[ Menu pomocy ]");
    EXPECT_EQ(Text(8, 44, 43 + static_cast<int>(c.first_option.size())), c.first_option);
  }
}

TEST_F(RunKeyCommandTest, SixOpensThePortPreview) {
  app::RunKeyCommand('6');
  EXPECT_TRUE(app::PreviewOn);
  EXPECT_EQ(Text(17, 5, 25),
            "[ Podgl\xA5"
            "d portu hex ]");
}

}  // namespace
}  // namespace app_test
