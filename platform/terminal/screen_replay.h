#pragma once
// The last screen as plain terminal text, printed on the normal screen once the full-screen
// view has ended, so that it stays visible after the program as it would on DOS.

#include <string>

#include "platform/pc/text_page.h"
#include "platform/terminal/colours.h"
#include "platform/terminal/glyphs.h"

namespace terminal {

// All 25 rows, each in its colours (SGR) and glyphs (UTF-8), ended by an attribute reset and a
// new line. Trailing blanks on black are left out: a cleared terminal line already shows them.
std::string ReplayText(const pc::TextPage& screen, const GlyphTable& glyphs, ColourDepth depth);

}  // namespace terminal
