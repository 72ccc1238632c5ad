#include "console/screen.h"

#include <algorithm>

namespace jx {

Screen::Screen() { m_cells.fill(Cell{' ', m_attr}); }

// Places the print position, keeping it on the screen.
void Screen::set_position(int row, int col) {
    m_row = std::clamp(row, 1, kRows);
    m_col = std::clamp(col, 1, kCols + 1);
}

// Blanks every row in the current attribute and homes the print position.
void Screen::clear() {
    m_cells.fill(Cell{' ', m_attr});
    m_foreign.reset();
    m_row = 1;
    m_col = 1;
}

// Scrolls the text window up by one row.
void Screen::scroll_window() {
    std::copy(m_cells.begin() + kCols, m_cells.begin() + kWindowRows * kCols, m_cells.begin());
    std::fill(m_cells.begin() + (kWindowRows - 1) * kCols, m_cells.begin() + kWindowRows * kCols,
              Cell{' ', m_attr});
    // Foreign cells move with the rows; the new bottom row is the system's own.
    std::bitset<kRows* kCols> row25 = m_foreign >> (kWindowRows * kCols) << (kWindowRows * kCols);
    std::bitset<kRows* kCols> window = m_foreign ^ row25;
    window >>= kCols;
    m_foreign = window | row25;
    for (int col = 0; col < kCols; ++col) m_foreign.reset((kWindowRows - 1) * kCols + col);
    ++m_scrolls;
}

// Starts a new line, scrolling the window from row 24 (and from row 25, which a child may
// leave the position on).
void Screen::new_line() {
    m_col = 1;
    if (m_row < kWindowRows) {
        ++m_row;
        return;
    }
    scroll_window();
    m_row = kWindowRows;
}

// Writes one glyph, wrapping first when the previous one filled column 80.
void Screen::put_glyph(std::uint8_t ch) {
    if (m_col > kCols) new_line();
    set_cell(m_row, m_col, Cell{ch, m_attr});
    ++m_col;
}

// Prints a byte by the console's rules for control codes.
void Screen::print_char(std::uint8_t ch) {
    switch (ch) {
        case 7:
            ++m_beeps;
            return;
        case 9: {
            // Tab stops at columns 9, 17, 25 and so on; at least one blank.
            if (m_col > kCols) new_line();
            int target = ((m_col - 1) / 8 + 1) * 8 + 1;
            while (m_col < target && m_col <= kCols) put_glyph(' ');
            return;
        }
        case 10:
        case 13:
            new_line();
            return;
        case 11:
            m_row = 1;
            m_col = 1;
            return;
        case 12:
            for (int row = 1; row <= kWindowRows; ++row) {
                for (int col = 1; col <= kCols; ++col) set_cell(row, col, Cell{' ', m_attr});
            }
            m_row = 1;
            m_col = 1;
            return;
        case 28:
            if (m_col < kCols) ++m_col;
            return;
        case 29:
            if (m_col > 1) m_col = std::min(m_col, kCols) - 1;
            return;
        case 30:
            if (m_row > kWindowRows) {
                m_row = kWindowRows;
            } else if (m_row > 1) {
                --m_row;
            }
            return;
        case 31:
            if (m_row < kWindowRows) ++m_row;
            return;
        default:
            put_glyph(ch);
    }
}

// Prints a text; a text that fits on the line is never split.
void Screen::print_text(std::string_view text) {
    if (text.empty()) return;
    int left = kCols + 1 - m_col;
    if (static_cast<int>(text.size()) > left && m_col != 1) new_line();
    for (char c : text) print_char(static_cast<std::uint8_t>(c));
}

void Screen::print_line(std::string_view text) {
    print_text(text);
    new_line();
}

// Moves along the line with blanks to `column`; a column above 80 counts modulo 80.
void Screen::tab_to(int column) {
    if (column < 0) column = 0;
    if (column > kCols) column %= kCols;
    int target = std::max(column, 1);
    if (m_col > target) new_line();
    while (m_col < target) put_glyph(' ');
}

int Screen::take_beeps() {
    int beeps = m_beeps;
    m_beeps = 0;
    return beeps;
}

}  // namespace jx
