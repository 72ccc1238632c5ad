#include "console/terminal.h"

namespace jx {

void Terminal::take_back(Screen& screen) {
    const TakeBack back = reclaim();
    if (back.size_changed) {
        screen.clear();
        return;
    }
    screen.mark_foreign();
    if (back.position_known) screen.set_position(back.row, back.col);
    if (screen.row() > Screen::kWindowRows) screen.new_line();
}

}  // namespace jx
