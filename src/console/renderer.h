// Turns the screen model into the bytes that bring a terminal up to date: only cells that
// differ from what the terminal shows, with terminal scrolls and clears where they are
// cheaper, each character drawn through the terminal's glyph table. Pure: it keeps a copy of
// what it believes the terminal shows.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "console/glyph_table.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace jx {

class Renderer {
  public:
    Renderer();

    /// Draws characters through `glyphs` from now on (UTF-8 until this is called); the next
    /// frame paints in full.
    void set_glyphs(const GlyphTable& glyphs);
    const GlyphTable& glyphs() const { return m_glyphs; }

    /// The two things a child program may leave unknown. What the terminal shows is unknown
    /// (its size changed while the child ran): the next frame clears it, sets its character
    /// set and paints in full.
    void forget_terminal();
    /// The cells are unknown (a child drew over them), and with them the cursor, the colours
    /// and the character set: the next frame paints every cell of the system's own without
    /// clearing; cells the model has as the child's are left as the child drew them.
    void forget_cells();
    /// The terminal's size; below 80x24 a notice asking for a larger terminal, and saying
    /// how to quit, is shown instead of the screen. On 24 rows the screen's rows 1-24 are
    /// drawn and nothing addresses row 25.
    void set_size(int rows, int cols);
    /// Appends to `out` the bytes that make the terminal show `screen` and `cursor`. A frame
    /// that switches to the DEC graphics set switches back to ASCII before it ends.
    void render(const Screen& screen, const CursorState& cursor, std::string& out);
    /// Appends the bytes that leave the terminal in its normal state at the end: colours
    /// reset, ASCII characters, cursor shown, as an ordinary block, below the last text (or
    /// below the notice).
    void finish(const Screen& screen, std::string& out);
    /// Appends what sets the terminal's characters back to ASCII, when they may not be.
    void ensure_ascii_set(std::string& out) { select_set(false, out); }

    /// The fewest rows that show the screen: row 25 only ever holds blanks (from a clear),
    /// so a terminal of 24 rows loses nothing.
    static constexpr int kMinRows = Screen::kWindowRows;
    bool too_small() const { return m_rows < kMinRows || m_cols < Screen::kCols; }
    /// Does the terminal show the notice now: painted for its present size, and neither a
    /// child nor anything else drawn over it since?
    bool notice_shown() const { return m_notice_shown; }

  private:
    struct Shown {
        Cell cell;
        bool known;
    };
    void repaint_all();
    void cursor_and_colour_unknown();
    int shown_rows() const { return std::min(m_rows, Screen::kRows); }
    void paint_notice(std::string& out);
    /// The notice's lines (two, one on a terminal of one row) and the row of the first.
    int notice_lines() const { return m_rows >= 2 ? 2 : 1; }
    int notice_top() const { return (m_rows - notice_lines()) / 2 + 1; }
    void append_move(int row, int col, std::string& out) const;
    void move_to(int row, int col, std::string& out);
    void advance_to(const Screen& screen, int row, int col, std::string& out);
    void set_sgr(std::uint8_t attr, std::string& out);
    void select_set(bool dec, std::string& out);
    void emit_scroll(int lines, std::uint8_t attr, std::string& out);
    void emit_clear(std::uint8_t attr, std::string& out);
    // The first and last rows a frame painted cells on; 0 when it painted none.
    struct PaintedRows {
        int first = 0;
        int last = 0;
    };
    bool clear_or_scroll(const Screen& screen, std::string& cells);
    PaintedRows paint_cells(const Screen& screen, std::string& cells);
    void place_cursor(const Screen& screen, const CursorState& cursor, const std::string& cells,
                      bool on_cursor_row, std::string& out);
    int differences(const Screen& screen, int shift, bool cleared, std::uint8_t clear_attr,
                    int limit) const;
    bool row_unchanged(const Screen& screen, int row) const;
    void forget_synced_rows() { m_synced_rows.fill(false); }
    void remember_model(const Screen& screen);

    GlyphTable m_glyphs = GlyphTable::utf8();
    std::array<Shown, Screen::kRows * Screen::kCols> m_shown{};
    // The model as the last frame painted it, and the rows whose every cell of the system's
    // own the terminal has shown as that model has it since: a row still the same in the
    // model has nothing to paint (a typed key changes one row of 25).
    std::array<Cell, Screen::kRows * Screen::kCols> m_model{};
    std::bitset<Screen::kRows * Screen::kCols> m_model_foreign;
    std::array<bool, Screen::kRows> m_synced_rows{};
    bool m_valid = false;
    bool m_notice_shown = false;
    int m_rows = Screen::kRows;
    int m_cols = Screen::kCols;
    std::uint64_t m_scrolls_seen = 0;
    // What the terminal's own state is believed to be; -1 is unknown.
    int m_term_row = -1;
    int m_term_col = -1;
    int m_term_attr = -1;
    int m_cursor_visible = -1;
    int m_cursor_shape = -1;
    // G0 is the DEC graphics set (1) or ASCII (0), as a terminal starts; -1 is unknown.
    int m_dec_set = 0;
};

}  // namespace jx
