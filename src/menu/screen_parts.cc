// Pieces that more than one screen draws.
#include "menu/screen_parts.h"

#include <algorithm>
#include <string>

#include "base/cp437.h"

namespace jx {

// Widths are counted in bytes, one per column in code page 437. With indent 2 and inside lines of
// 4 and 1 characters, the width is 4, the shorter line gets 3 blanks, and each line returned is 2
// + 1 + 4 + 1 = 8 bytes long.
std::vector<std::string> box_lines(int indent, std::initializer_list<std::string_view> inside) {
    std::size_t width = 0;
    for (std::string_view line : inside) width = std::max(width, line.size());
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    std::vector<std::string> lines;
    lines.push_back(margin + "\xDA" + std::string(width, '\xC4') + "\xBF");
    for (std::string_view line : inside) {
        lines.push_back(margin + "\xB3" + std::string(line) +
                        std::string(width - line.size(), ' ') + "\xB3");
    }
    lines.push_back(margin + "\xC0" + std::string(width, '\xC4') + "\xD9");
    return lines;
}

#ifndef JXLIST_VERSION
#error "JXLIST_VERSION must give the program's version (the build passes it in)"
#endif

// Halving rounds down: width 25 and a version of 6 characters leave 19 blanks, 9 before and 10
// after. A version longer than `width` comes back uncut, so the result can be wider than asked.
std::string version_line(std::size_t width) {
    const std::string_view version = JXLIST_VERSION;
    const std::size_t blanks = width > version.size() ? width - version.size() : 0;
    return std::string(blanks / 2, ' ') + std::string(version) +
           std::string(blanks - blanks / 2, ' ');
}

void draw_slot_rows(Console& con, const ConfigRecord& config, const SlotRows& layout) {
    auto label = [&layout](int slot) {
        return std::to_string(slot) + std::string(layout.label_suffix);
    };
    for (int row = 0; row < 6; ++row) {
        // Rows count from 0 here: row 0 draws slots 1 and 2, row 5 slots 11 and 12.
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
