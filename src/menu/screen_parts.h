// Pieces that more than one screen draws.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "console/console.h"

namespace jx {

/// The lines of a box of code page 437 single-line box-drawing characters around `inside`,
/// each line after `indent` blanks. The box fits the longest inside line; shorter ones are
/// filled up with blanks.
std::vector<std::string> box_lines(int indent, std::initializer_list<std::string_view> inside);

/// The program's version (the build's, JXLIST_VERSION) centred in `width` columns, the
/// odd blank after it: the version line of the title and menu boxes.
std::string version_line(std::size_t width);

/// The columns of the two entries of a slot row.
struct SlotColumns {
    int left;
    int right;
};

/// How a screen lays out the twelve slots: six rows, slots 2r-1 and 2r on row r.
struct SlotRows {
    std::array<SlotColumns, 6> columns;
    /// What follows the slot number in an entry's label.
    std::string_view label_suffix;
    /// Whether an empty line follows every row.
    bool empty_line_after = false;
};

/// Draws the six slot rows. An entry is `tab_to` its column, its label with `print_text`,
/// then the slot's program folded to upper case; the second entry's program ends the line.
void draw_slot_rows(Console& con, const ConfigRecord& config, const SlotRows& layout);

}  // namespace jx
