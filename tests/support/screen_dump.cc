/*
 * Turns a Screen into strings a test can compare or print, walking its cells by 1-based row and
 * column. The glyph and colour dumps walk the cells in the same order and end each row with a line
 * feed, so their lines correspond.
 */
#include "support/screen_dump.h"

#include "base/cp437.h"

namespace jx {

std::string screen_row(const Screen& screen, int row) {
    std::string text;
    for (int col = 1; col <= Screen::kCols; ++col) {
        text += static_cast<char>(screen.cell(row, col).ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string screen_text(const Screen& screen) {
    std::string out;
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            append_utf8(out, cp437_to_unicode(screen.cell(row, col).ch));
        }
        out += '\n';
    }
    return out;
}

std::string screen_colours(const Screen& screen) {
    static constexpr char kHex[] = "0123456789abcdef";
    static constexpr char kBlink[] = "GHIJKLMNOPQRSTUV";
    std::string out;
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            Cell cell = screen.cell(row, col);
            // Tested before the blank check, so a blank on a coloured background gives "?".
            if ((cell.attr & 0x70) != 0) {
                out += '?';
            } else if (is_blank_glyph(cell.ch)) {
                out += '.';
            } else {
                // For example, attribute 0x0E gives 'e' and 0x8E gives 'U'.
                out += (cell.attr & 0x80) ? kBlink[cell.attr & 0x0F] : kHex[cell.attr & 0x0F];
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace jx
