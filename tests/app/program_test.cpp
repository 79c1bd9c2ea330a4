#include "app/program.h"

#include <gtest/gtest.h>

#include "app/port_preview.h"
#include "screen/primitives.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

class RunPassTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app::LastKey = 0;
  }
};

TEST_F(RunPassTest, APassWithoutAKeyProbesOnceAndGoesOn) {
  EXPECT_FALSE(app::RunPass());
  EXPECT_EQ(bus.sent, std::vector<std::uint8_t>{0x55});
  EXPECT_EQ(app::LastKey, 0);
}

TEST_F(RunPassTest, TheKeyIsReadAfterTheCurrentWindowIsClearedInWhite) {
  screen::StatusRight("old verdict");
  console.Type("x");
  bool cleared_before_the_probe = false;
  console.during_wait = [&] {
    cleared_before_the_probe = Text(25, 40, 50) == std::string(11, ' ');
  };

  EXPECT_FALSE(app::RunPass());

  EXPECT_TRUE(cleared_before_the_probe);
  EXPECT_EQ(app::LastKey, 'x');
  EXPECT_TRUE(console.keys.empty());
}

TEST_F(RunPassTest, AtMostOneKeyIsReadInAPass) {
  console.Type("ab");
  app::RunPass();
  EXPECT_EQ(app::LastKey, 'a');
  EXPECT_EQ(console.keys.size(), 1u);
}

TEST_F(RunPassTest, TheExitKeysEndTheLoopAfterTheirPassHasProbed) {
  for (const int key : std::initializer_list<int>{27, 'q', 'Q'}) {
    bus.sent.clear();
    console.keys.push_back(static_cast<std::uint8_t>(key));
    EXPECT_TRUE(app::RunPass()) << key;
    EXPECT_EQ(bus.sent, std::vector<std::uint8_t>{0x55}) << key;
  }
}

TEST_F(RunPassTest, AnExtendedKeyActsAsTwoKeysInTwoPasses) {
  const struct {
    std::string bytes;
    bool ends;
  } cases[] = {
      {std::string("\0Q", 2), true},   // PgDn: 81 is "Q"
      {std::string("\0q", 2), true},   // Alt-F10: 113 is "q"
      {std::string("\0-", 2), false},  // Alt-X: 45 is no command
      {std::string("\0;", 2), false},  // F1
  };
  for (const auto& c : cases) {
    app::LastKey = 0;
    console.Type(c.bytes);
    EXPECT_FALSE(app::RunPass()) << "the zero character ends nothing";
    EXPECT_EQ(app::RunPass(), c.ends) << int{c.bytes[1]};
  }
}

TEST_F(RunPassTest, LastKeyKeepsItsValueAcrossPassesWithoutAKey) {
  console.Type("z");
  app::RunPass();
  app::RunPass();
  EXPECT_EQ(app::LastKey, 'z');
}

TEST_F(RunPassTest, WithThePreviewOnEveryPassEndsWithThePreviewLine) {
  for (auto& byte : serial::RxBuffer) byte = 0;
  app::PreviewOn = true;
  app::RunPass();
  EXPECT_EQ(Text(18, 4, 72), " " + std::string(68, '0'));
  // A key read in the next pass clears the preview line's window, not the status field.
  const std::string verdict = Text(25, 40, 80);
  console.Type("x");
  console.during_wait = [&] { EXPECT_EQ(Text(18, 4, 74), std::string(71, ' ')); };
  app::RunPass();
  console.during_wait = nullptr;
  app::PreviewOn = false;
}

}  // namespace
}  // namespace app_test
