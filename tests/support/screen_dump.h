// A screen model as text, for the tests: its rows, its glyphs and its colours.
#pragma once

#include <string>

#include "console/screen.h"

namespace jx {

/// Row `row` (1-25) of a screen as its code page 437 bytes, trailing blanks removed.
std::string screen_row(const Screen& screen, int row);
/// The 25 rows of a screen as UTF-8 text, each 80 glyphs, with a line feed after each.
std::string screen_text(const Screen& screen);
/// The colours of a screen, a character per cell and a row per line: "." for a blank on
/// black, the foreground as a hex digit 0-f, G-V for blinking 0-f, "?" for another background.
std::string screen_colours(const Screen& screen);

}  // namespace jx
