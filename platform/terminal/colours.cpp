#include "platform/terminal/colours.h"

namespace terminal {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBrightBit = 0x08;  // of the foreground
constexpr int kForegroundMask = 0x07;
constexpr int kBackgroundShift = 4;
constexpr int kLightGrey = 7;

int ColumnsOfPairs(ColourDepth depth) { return depth == ColourDepth::kSixteen ? 16 : 8; }

}  // namespace

ColourDepth DepthFor(bool has_colours, int colours, int colour_pairs) {
  if (!has_colours) return ColourDepth::kMonochrome;
  if (colours >= 16 && colour_pairs >= PairCount(ColourDepth::kSixteen)) {
    return ColourDepth::kSixteen;
  }
  if (colours >= 8 && colour_pairs >= PairCount(ColourDepth::kEight)) return ColourDepth::kEight;
  return ColourDepth::kMonochrome;
}

CellLook LookFor(std::uint8_t attribute, ColourDepth depth) {
  const int dos_foreground = attribute & kForegroundMask;
  const int dos_background = (attribute >> kBackgroundShift) & kForegroundMask;
  const bool bright = (attribute & kBrightBit) != 0;
  CellLook look;
  look.blink = (attribute & kBlinkBit) != 0;
  switch (depth) {
    case ColourDepth::kSixteen:
      look.foreground = kDosToAnsi[dos_foreground] + (bright ? 8 : 0);
      look.background = kDosToAnsi[dos_background];
      break;
    case ColourDepth::kEight:
      look.foreground = kDosToAnsi[dos_foreground];
      look.background = kDosToAnsi[dos_background];
      look.bold = bright;
      break;
    case ColourDepth::kMonochrome:
      // Text on a coloured background (menus, status fields, panels) stands out in reverse.
      look.bold = bright;
      look.reverse = dos_background != 0;
      break;
  }
  return look;
}

int PairCount(ColourDepth depth) {
  return depth == ColourDepth::kMonochrome ? 1 : ColumnsOfPairs(depth) * 8;
}

// Light grey is xor-ed to 0 so that light grey on black lands on pair 0, leaving every other
// combination a pair of its own even on a terminal with exactly 64 pairs.
int PairFor(const CellLook& look, ColourDepth depth) {
  if (depth == ColourDepth::kMonochrome) return 0;
  return look.background * ColumnsOfPairs(depth) + (look.foreground ^ kLightGrey);
}

PairColours ColoursOfPair(int pair, ColourDepth depth) {
  if (depth == ColourDepth::kMonochrome) return {kLightGrey, 0};
  const int columns = ColumnsOfPairs(depth);
  return {(pair % columns) ^ kLightGrey, pair / columns};
}

std::string SgrFor(std::uint8_t attribute, ColourDepth depth) {
  const CellLook look = LookFor(attribute, depth);
  std::string sgr = "\x1b[0";
  if (look.bold) sgr += ";1";
  if (look.blink) sgr += ";5";
  if (look.reverse) sgr += ";7";
  if (depth != ColourDepth::kMonochrome) {
    // 30-37 and 40-47; the bright foregrounds are 90-97.
    const int foreground = look.foreground < 8 ? 30 + look.foreground : 90 + look.foreground - 8;
    sgr += ';' + std::to_string(foreground) + ';' + std::to_string(40 + look.background);
  }
  sgr += 'm';
  return sgr;
}

}  // namespace terminal
