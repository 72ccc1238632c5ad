// The 80x25 cell screen and its printing rules: print position, colours, tab columns and the
// scrolling text window of rows 1-24. It never writes a byte anywhere.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

namespace jx {

/// One character cell: a code page 437 byte and its attribute (bits 0-3 foreground, 4-6
/// background, 7 blinking).
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    friend bool operator==(Cell, Cell) = default;
};

/// Does the cell show nothing but its background (blank, NUL or 0xFF)?
inline bool is_blank_glyph(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

/// Do two cells look the same on a display? Blank cells differ only by their background.
inline bool looks_same(Cell a, Cell b) {
    if (is_blank_glyph(a.ch) && is_blank_glyph(b.ch)) return (a.attr & 0x70) == (b.attr & 0x70);
    return a == b;
}

/// The attribute of a colour pair: foreground 0-31 (16 added blinks), background 0-15.
inline std::uint8_t make_attr(int foreground, int background) {
    int attr = (foreground & 0x0F) | ((background & 0x07) << 4) | (foreground >= 16 ? 0x80 : 0);
    return static_cast<std::uint8_t>(attr);
}

/// The screen model. Rows 1-25 and columns 1-80; the print position's column may be 81, the
/// pending-wrap state reached by writing into column 80.
class Screen {
  public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;
    static constexpr int kWindowRows = 24;  ///< rows 1-24 scroll; row 25 never does

    Screen();

    Cell cell(int row, int col) const { return m_cells[index(row, col)]; }
    void set_cell(int row, int col, Cell value) {
        m_cells[index(row, col)] = value;
        m_foreign.reset(index(row, col));
    }
    /// The 80 cells of a row, from column 1.
    const Cell* row_cells(int row) const { return &m_cells[index(row, 1)]; }
    int row() const { return m_row; }
    int col() const { return m_col; }
    /// Moves the print position; `col` may be 81 (pending wrap).
    void set_position(int row, int col);
    std::uint8_t attr() const { return m_attr; }
    void set_attr(std::uint8_t attr) { m_attr = attr; }

    /// Blanks all 25 rows in the current attribute; position row 1, column 1.
    void clear();
    /// Prints one byte: glyphs at the print position, control codes by their meaning.
    void print_char(std::uint8_t ch);
    /// Prints a text, starting a new line first when it does not fit on the current one.
    void print_text(std::string_view text);
    /// `print_text`, then a new line.
    void print_line(std::string_view text);
    /// Moves to `column` of this line with blanks, or of the next line when already past it.
    void tab_to(int column);
    /// Column 1 of the next row; on row 24 (or 25) the text window scrolls up instead.
    void new_line();
    /// Writes a glyph at the print position, first starting a new line from column 81.
    void put_glyph(std::uint8_t ch);
    /// Moves rows 1-24 up by one; the new row 24 is blank in the current attribute.
    void scroll_window();

    /// Marks every cell as showing whatever a child program left there: the renderer leaves
    /// such cells alone until the system writes them.
    void mark_foreign() { m_foreign.set(); }
    bool is_foreign(int row, int col) const { return m_foreign.test(index(row, col)); }
    bool any_foreign() const { return m_foreign.any(); }
    /// Which cells are a child's, by their index from row 1, column 1.
    const std::bitset<kRows * kCols>& foreign_cells() const { return m_foreign; }

    /// Scrolls of the text window so far; the renderer follows them with terminal scrolls.
    std::uint64_t scroll_count() const { return m_scrolls; }
    /// Beeps asked for by printed text (byte 7) and not yet taken.
    int take_beeps();
    void beep() { ++m_beeps; }

    /// Cells, print position, colours and all: does anything tell the two apart?
    friend bool operator==(const Screen&, const Screen&) = default;

  private:
    static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }

    std::array<Cell, kRows * kCols> m_cells{};
    int m_row = 1;
    int m_col = 1;
    std::uint8_t m_attr = 0x07;
    std::bitset<kRows * kCols> m_foreign;
    std::uint64_t m_scrolls = 0;
    int m_beeps = 0;
};

}  // namespace jx
