// The floor a full-screen program is measured against: a small C program that puts the
// terminal in raw mode, draws a screen in one write and waits for a key. Enter launches:
// a line end, the terminal's own mode, `sh -c /bin/true` forked, executed and waited for,
// raw mode again and the screen drawn again; any other key ends it. Its frame is
// built from a screen the emulated terminal shows, so that it draws the same cells.
#pragma once

#include <string>

#include "support/pty_session.h"

namespace jx::bench {

/// Bytes that draw what `shown` shows, cells, colours and cursor, on a cleared screen: a
/// cursor move to each row's first glyph, blanks written out across short gaps, colour
/// codes where the colours change.
std::string floor_frame(const e2e::PtySession& shown);

/// The C source of the floor program that draws `frame` (again after each launch).
std::string floor_source(const std::string& frame);

/// The C source of the floor program of a typed key: it draws `frame` (which leaves the
/// cursor at a prompt), then reads one byte at a time in raw mode and writes it back at the
/// prompt with one write: a printable byte as itself, Backspace (byte 127) as a step back
/// over a blank.
std::string echo_floor_source(const std::string& frame);

/// Does `drawn` show the same screen as `shown`: every cell's glyph and background, the
/// colours of every glyph that is not blank, and the cursor?
bool same_screen(const e2e::PtySession& shown, const e2e::PtySession& drawn);

}  // namespace jx::bench
