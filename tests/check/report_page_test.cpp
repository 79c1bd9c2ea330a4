// The page in a real browser: Debian's Chromium, headless, loads the lab run's page from a
// file; its DOM shows what the browser made of it, and a screenshot what a person sees.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/html_report.h"
#include "tests/check/lab_run.h"
#include "tests/support/headless_chromium.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_search.h"

namespace check {
namespace {

namespace fs = std::filesystem;
using testing_support::HeadlessChromium;
using testing_support::TempDir;

using testing_support::Between;
using testing_support::Count;

class PageInChromium : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = HeadlessChromium::Missing()) GTEST_SKIP() << *missing;
    page_ = dir_.WriteFile("lab.html", HtmlReport(run_));
  }

  // The section of the `index`th line, counted from 0.
  static std::string_view Section(std::string_view dom, std::size_t index) {
    return Between(dom, "id=\"line-" + std::to_string(index + 1) + "\"", "</section>");
  }

  const RunSummary run_ = LabRun();
  TempDir dir_;
  fs::path page_;
  HeadlessChromium chromium_;
};

TEST_F(PageInChromium, TheSummaryHasARowPerLineWithWhatItAddsToTheExitCode) {
  const std::string dom = chromium_.DumpDom(page_);
  const std::string_view summary = Between(dom, "<table class=\"summary\">", "</table>");
  ASSERT_FALSE(summary.empty()) << dom;
  EXPECT_EQ(Count(summary, "<tr class=\"passed\">"), 1u) << summary;
  EXPECT_EQ(Count(summary, "<tr class=\"failed\">"), 2u) << summary;
  EXPECT_NE(summary.find("<td class=\"exit\">0: passed</td>"), std::string_view::npos);
  EXPECT_NE(summary.find("<td class=\"exit\">1: Short on 300 passes; Failure on 4 passes; "
                         "stream failed; wiring failed; line_errors failed</td>"),
            std::string_view::npos)
      << summary;
  EXPECT_NE(summary.find("<td class=\"exit\">1: Short on 6000 passes</td>"),
            std::string_view::npos);
  EXPECT_NE(summary.find("<td>Failure at pass 1500</td>"), std::string_view::npos) << summary;
  EXPECT_NE(dom.find("<p class=\"exit\">Exit 1: not every line passed</p>"), std::string::npos);
}

// A cell per timeline cell, the median and the p99 marked on every histogram, and the
// qualification tests of the lines they ran on.
TEST_F(PageInChromium, EachLineHasItsTimelineItsHistogramAndItsTests) {
  const std::string dom = chromium_.DumpDom(page_);
  for (std::size_t i = 0; i < run_.lines.size(); ++i) {
    const LineSummary& line = run_.lines[i];
    const std::string_view section = Section(dom, i);
    ASSERT_FALSE(section.empty()) << "line " << i << "\n" << dom;
    EXPECT_EQ(Count(section, "<g class=\"cell\">"), line.timeline.Cells().size()) << "line " << i;
    const std::size_t marks = line.round_trips.Count() == 0 ? 0 : 1;
    EXPECT_EQ(Count(section, "<line class=\"median\""), marks) << "line " << i;
    EXPECT_EQ(Count(section, "<line class=\"p99\""), marks) << "line " << i;
    EXPECT_EQ(Count(section, "<th>"), line.qualification.size()) << "line " << i;
  }
  EXPECT_NE(Section(dom, 0).find(">median 1.04"), std::string_view::npos) << Section(dom, 0);
  // The adapter's answers come at 1.1 ms and, one in five, at 16 ms: the p99 lies with the late.
  EXPECT_NE(Section(dom, 1).find(">p99 16."), std::string_view::npos) << Section(dom, 1);
  EXPECT_NE(Section(dom, 1).find("one cell per 32 passes"), std::string_view::npos);
  EXPECT_NE(Section(dom, 1).find("<tr class=\"not-measured\"><th>break</th>"),
            std::string_view::npos);
  EXPECT_NE(Section(dom, 2).find("No answer came back."), std::string_view::npos);
}

TEST_F(PageInChromium, AHostileNameStaysText) {
  const std::string dom = chromium_.DumpDom(page_);
  EXPECT_EQ(Count(dom, "<script"), 0u);
  EXPECT_EQ(Count(dom, "alert(1)"), 2u) << "in the summary and the heading";
  EXPECT_NE(dom.find("rfc2217://lab&lt;script&gt;alert(1)&lt;/script&gt;&amp;\"x'\\x1b[31m:7"),
            std::string::npos)
      << dom;
}

// Nothing the browser could fetch: no element that loads, no address, no link but to the
// page's own sections.
TEST_F(PageInChromium, RefersToNothingOutsideItself) {
  const std::string dom = chromium_.DumpDom(page_);
  for (const char* loader : {"<script", "<link", "<img", "<iframe", "<object", "<embed", "<base",
                             "<form", "src=", "url(", "@import", "http:", "https:", "file:"}) {
    EXPECT_EQ(Count(dom, loader), 0u) << loader;
  }
  EXPECT_EQ(Count(dom, "href="), Count(dom, "href=\"#line-")) << dom;
  EXPECT_NE(dom.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                     "style-src 'unsafe-inline'; img-src data:\">"),
            std::string::npos);
}

// The pixels of a PNG, as 8-bit RGB, with its size.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

Picture Read(const fs::path& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (png_image_begin_read_from_file(&image, png.c_str()) == 0) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) return {};
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

// The page in the PC's palette: the verdicts in the screen's colours, the run's band in its
// blue, the round trips' bars in its cyan.
TEST_F(PageInChromium, TheScreenshotShowsTheVerdictsInTheScreensColours) {
  const fs::path png = dir_.Path() / "lab.png";
  chromium_.Screenshot(page_, png, 1100, 2400);
  const Picture picture = Read(png);
  ASSERT_EQ(picture.width, 1100);
  ASSERT_EQ(picture.height, 2400);
  std::map<std::array<std::uint8_t, 3>, int> pixels;
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    ++pixels[{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]}];
  }
  const struct {
    const char* name;
    std::array<std::uint8_t, 3> rgb;
  } colours[] = {{"Sending green", {0x00, 0xAA, 0x00}},
                 {"Short red", {0xAA, 0x00, 0x00}},
                 {"Failure brown", {0xAA, 0x55, 0x00}},
                 {"the screen's blue", {0x00, 0x00, 0xAA}},
                 {"the bars' cyan", {0x00, 0xAA, 0xAA}}};
  for (const auto& colour : colours) {
    EXPECT_GE(pixels[colour.rgb], 100) << colour.name;
  }
}

}  // namespace
}  // namespace check
