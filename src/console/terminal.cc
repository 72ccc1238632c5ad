#include "console/terminal.h"

namespace jx {

namespace {

// The print position where the child left the cursor; a new line from row 25, which the
// text window never reaches.
void place_print_position(Screen& screen, const TakeBack& back) {
    if (back.position_known) screen.set_position(back.row, back.col);
    if (screen.row() > Screen::kWindowRows) screen.new_line();
}

}  // namespace

void Terminal::take_back(Screen& screen) {
    m_position_pending = false;
    const TakeBack back = reclaim();
    if (back.size_changed) {
        screen.clear();
        return;
    }
    screen.mark_foreign();
    if (back.position_asked) {
        m_position_pending = true;
        return;
    }
    place_print_position(screen, back);
}

void Terminal::settle_position(Screen& screen) {
    if (!m_position_pending) return;
    m_position_pending = false;
    place_print_position(screen, await_position());
}

}  // namespace jx
