#include "app/port_preview.h"

#include <gtest/gtest.h>

#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

TEST(PreviewPositions, TwentyEightThenTwentyNineToThirtySixFourTimesThenThirtySeven) {
  std::vector<int> expected = {28};
  for (int repeat = 0; repeat < 4; ++repeat) {
    for (int position = 29; position <= 36; ++position) expected.push_back(position);
  }
  expected.push_back(37);
  const auto positions = app::PreviewPositions();
  EXPECT_EQ(std::vector<int>(positions.begin(), positions.end()), expected);
}

class PortPreviewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    for (auto& byte : serial::RxBuffer) byte = 0;
    app::PreviewOn = false;
  }
};

TEST_F(PortPreviewTest, ThePanelIsDrawnThenTheMessageShownThenThePreviewSwitchedOn) {
  bool on_during_wait = true;
  console.during_wait = [&] { on_during_wait = app::PreviewOn; };
  app::ShowPreviewPanel();

  EXPECT_EQ(Text(17, 3, 74),
            "\xC9\xCD[ Podgl\xA5"
            "d portu hex ]" +
                std::string(48, '\xCD') + "\xBB");
  EXPECT_EQ(Text(18, 3, 74), "\xBA" + std::string(70, ' ') + "\xBA");
  EXPECT_EQ(Text(19, 3, 74), "\xC8" + std::string(70, '\xCD') + "\xBC");
  EXPECT_EQ(console.cells.At(3, 17).attribute, 0x1E) << "frame yellow on blue";
  EXPECT_EQ(console.cells.At(10, 18).attribute, 0x17) << "interior light grey on blue";
  ASSERT_EQ(console.delays.size(), 1u);
  EXPECT_EQ(console.delays[0].milliseconds, 500);
  EXPECT_EQ(Text(25, 1, 23), "dane przechwytywane  ..");
  EXPECT_EQ(screen_test::Text(console.delays[0].screen, 25, 1, 23), "dane przechwytywane  ..");
  EXPECT_FALSE(on_during_wait) << "the preview goes on only after the wait";
  EXPECT_TRUE(app::PreviewOn);
}

TEST_F(PortPreviewTest, AZeroedBufferShowsABlankAndSixtyEightZeros) {
  app::WritePreviewLine();
  EXPECT_EQ(Text(18, 4, 72), " " + std::string(68, '0'));
  EXPECT_EQ(console.cells.At(5, 18).attribute, 0x1F) << "white on blue";
}

TEST_F(PortPreviewTest, TheLineShowsPositionsTwentyEightToThirtySeven) {
  for (int position = 0; position < 256; ++position) {
    serial::RxBuffer[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(position);
  }
  app::WritePreviewLine();
  std::string expected = " 1C";
  for (int repeat = 0; repeat < 4; ++repeat) expected += "1D1E1F2021222324";
  expected += "25";
  EXPECT_EQ(Text(18, 4, 72), expected);
}

TEST_F(PortPreviewTest, ThePreviewLinesWindowStaysSelected) {
  for (int row = 17; row <= 19; ++row) {
    for (auto& cell : console.cells.RowAt(row)) cell.character = 'x';
  }
  app::WritePreviewLine();
  screen::ClearWindow();
  EXPECT_EQ(Text(18, 4, 74), std::string(71, ' '));
  EXPECT_EQ(Text(18, 3, 3), "x") << "untouched left of the window";
  EXPECT_EQ(Text(18, 75, 75), "x") << "untouched right of the window";
  EXPECT_EQ(Text(17, 4, 74), std::string(71, 'x')) << "nothing above it cleared";
}

}  // namespace
}  // namespace app_test
