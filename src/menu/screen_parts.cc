// Pieces that more than one screen draws.
#include "menu/screen_parts.h"

#include <string>

#include "console/cp437.h"

namespace jx {

void draw_slot_rows(Console& con, const ConfigRecord& config, const SlotRows& layout) {
    auto label = [&layout](int slot) {
        return std::to_string(slot) + std::string(layout.label_suffix);
    };
    for (int row = 0; row < 6; ++row) {
        int left = 2 * row + 1;
        con.tab_to(layout.columns[row].left);
        con.print_text(label(left));
        con.print_text(fold_upper(config.slot(left).program));
        con.tab_to(layout.columns[row].right);
        con.print_text(label(left + 1));
        con.print_line(fold_upper(config.slot(left + 1).program));
        if (layout.empty_line_after) con.print_line("");
    }
}

}  // namespace jx
