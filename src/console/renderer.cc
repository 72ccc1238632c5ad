#include "console/renderer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "console/terminal_sequences.h"

namespace jx {

namespace {

// ANSI colour index of each of the eight PC colours.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int idx(int row, int col) { return (row - 1) * Screen::kCols + (col - 1); }

void append_number(std::string& out, int n) { out += std::to_string(n); }

// The first of `texts` that fits in `width` columns, the last one cut to fit when none does.
std::string fitting(std::initializer_list<std::string> texts, int width) {
    for (const std::string& text : texts) {
        if (static_cast<int>(text.size()) <= width) return text;
    }
    return std::string(*(texts.end() - 1), 0, static_cast<std::size_t>(std::max(width, 0)));
}

}  // namespace

Renderer::Renderer() { repaint_all(); }

void Renderer::set_glyphs(const GlyphTable& glyphs) {
    m_glyphs = glyphs;
    repaint_all();
}

void Renderer::forget_terminal() {
    forget_cells();
    m_valid = false;
}

void Renderer::forget_cells() {
    for (auto& shown : m_shown) shown.known = false;
    forget_synced_rows();
    m_notice_shown = false;  // drawn over as well
    cursor_and_colour_unknown();
    m_dec_set = -1;
}

// The next frame clears the terminal and paints in full (the notice too, when it shows):
// what it shows is forgotten, but for its character set, which the system itself set.
void Renderer::repaint_all() {
    const int dec_set = m_dec_set;
    forget_terminal();
    m_dec_set = dec_set;
}

void Renderer::cursor_and_colour_unknown() {
    m_term_row = m_term_col = m_term_attr = -1;
    m_cursor_visible = m_cursor_shape = -1;
}

void Renderer::set_size(int rows, int cols) {
    if (rows == m_rows && cols == m_cols) return;
    m_rows = rows;
    m_cols = cols;
    repaint_all();  // a notice shows the size, so a new size paints a new one
}

// Appends the shortest of the usual sequences that move the terminal's cursor to `row`,
// `col`: forward or back along its row, to a column of its row, or to the place itself.
void Renderer::append_move(int row, int col, std::string& out) const {
    std::string best = std::string(seq::kCsi) + std::to_string(row);
    if (col != 1) best += ';' + std::to_string(col);
    best += 'H';
    if (row == m_term_row && m_term_col > 0) {
        const int steps = col > m_term_col ? col - m_term_col : m_term_col - col;
        std::string along(seq::kCsi);
        if (steps > 1) append_number(along, steps);
        along += col > m_term_col ? 'C' : 'D';
        std::string column = std::string(seq::kCsi) + std::to_string(col) + 'G';
        best = along.size() <= column.size() ? along : column;
    }
    out += best;
}

// Moves the terminal's cursor, when it is not already there.
void Renderer::move_to(int row, int col, std::string& out) {
    if (row == m_term_row && col == m_term_col) return;
    append_move(row, col, out);
    m_term_row = row;
    m_term_col = col;
}

// Moves the cursor forward to `col` of its row for painting there. Where the cells it
// passes already show what the model has and writing them again in the terminal's current
// colours and character set leaves them so (a blank needs only the background and
// blinking), writing them is the move, when that is shorter than a cursor sequence.
void Renderer::advance_to(const Screen& screen, int row, int col, std::string& out) {
    if (row != m_term_row || m_term_col <= 0 || col <= m_term_col) {
        move_to(row, col, out);
        return;
    }
    std::string move;
    append_move(row, col, move);
    std::string again;
    for (int c = m_term_col; c < col; ++c) {
        const Cell want = screen.cell(row, c);
        const Shown& shown = m_shown[idx(row, c)];
        const Glyph& glyph = m_glyphs[want.ch];
        const bool same = !screen.is_foreign(row, c) && shown.known && looks_same(shown.cell, want);
        const bool blank = is_blank_glyph(want.ch);
        // A blank takes no blinking it does not have: the Linux console on a frame buffer
        // draws blinking as a brighter background.
        const bool keeps = blank ? m_term_attr >= 0 && ((m_term_attr ^ want.attr) & 0xF0) == 0
                                 : m_term_attr == want.attr && m_dec_set == (glyph.dec() ? 1 : 0);
        if (!same || !keeps || again.size() + glyph.size >= move.size()) {
            out += move;
            m_term_col = col;
            return;
        }
        again += glyph.text();
    }
    out += again;
    m_term_col = col;
}

// Sets the terminal's colours to an attribute with the parts that change: the foreground,
// the background, blinking turned on. Turning brightness or blinking off starts from a
// reset, which then sets the background again: the Linux console draws 90-97 as bold, which
// 30-37 do not end, and a reset leaves the terminal's own default background, not black.
void Renderer::set_sgr(std::uint8_t attr, std::string& out) {
    if (attr == m_term_attr) return;
    const int was = m_term_attr;
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    const bool blink = (attr & 0x80) != 0;
    const bool reset = was < 0 || ((was & 0x08) != 0 && fg < 8) || ((was & 0x80) != 0 && !blink);
    out += seq::kCsi;
    const std::size_t start = out.size();
    auto part = [&](int n) {
        if (out.size() > start) out += ';';
        append_number(out, n);
    };
    if (reset) part(0);
    if (reset || fg != (was & 0x0F)) part((fg < 8 ? 30 : 90) + kAnsi[fg & 7]);
    if (reset || bg != ((was >> 4) & 0x07)) part(40 + kAnsi[bg]);
    if (blink && (reset || (was & 0x80) == 0)) part(5);
    out += 'm';
    m_term_attr = attr;
}

// Designates the DEC special graphics set or ASCII as G0, when it is not already.
void Renderer::select_set(bool dec, std::string& out) {
    if (m_dec_set == (dec ? 1 : 0)) return;
    out += dec ? seq::kDecSet : seq::kAsciiSet;
    m_dec_set = dec ? 1 : 0;
}

// Scrolls the terminal's rows 1-24 up, the new rows blank in `attr`'s background.
void Renderer::emit_scroll(int lines, std::uint8_t attr, std::string& out) {
    set_sgr(attr, out);
    out += seq::kCsi;
    out += "1;";
    append_number(out, Screen::kWindowRows);
    out += 'r';
    out += seq::kCsi;
    append_number(out, Screen::kWindowRows);
    out += 'H';
    for (int i = 0; i < lines; ++i) out += '\n';
    out += seq::kWholeScrollRegion;
    m_term_row = 1;
    m_term_col = 1;
    forget_synced_rows();
    for (int row = 1; row <= Screen::kWindowRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            int from = row + lines;
            m_shown[idx(row, col)] = from <= Screen::kWindowRows ? m_shown[idx(from, col)]
                                                                 : Shown{Cell{' ', attr}, true};
        }
    }
}

// Clears the whole terminal in `attr`'s background.
void Renderer::emit_clear(std::uint8_t attr, std::string& out) {
    set_sgr(attr, out);
    out += seq::kClear;
    for (auto& shown : m_shown) shown = Shown{Cell{' ', attr}, true};
    forget_synced_rows();
}

// Does the terminal's row show the model's row as it is, with nothing to paint? So when the
// last frame left it so and the model's row has not changed since.
bool Renderer::row_unchanged(const Screen& screen, int row) const {
    if (!m_synced_rows[static_cast<std::size_t>(row - 1)]) return false;
    static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
    return std::memcmp(screen.row_cells(row), &m_model[static_cast<std::size_t>(idx(row, 1))],
                       sizeof(Cell) * Screen::kCols) == 0;
}

// Keeps the model the frame has painted: every row it shows is then as the model has it.
void Renderer::remember_model(const Screen& screen) {
    m_model_foreign = screen.foreign_cells();
    for (int row = 1; row <= Screen::kRows; ++row) {
        const Cell* cells = screen.row_cells(row);
        std::copy(cells, cells + Screen::kCols, m_model.begin() + idx(row, 1));
        m_synced_rows[static_cast<std::size_t>(row - 1)] = row <= shown_rows();
    }
}

// How many cells would have to be painted as the terminal is, after a scroll by `shift`
// rows or after a clear, counted up to `limit` at most: where a clear or scroll is weighed
// against painting as it is, a count beyond the cells painting needs changes nothing.
int Renderer::differences(const Screen& screen, int shift, bool cleared, std::uint8_t clear_attr,
                          int limit) const {
    if (limit <= 0) return 0;
    const bool as_is = shift == 0 && !cleared && m_model_foreign == screen.foreign_cells();
    int count = 0;
    for (int row = 1; row <= shown_rows(); ++row) {
        if (as_is && row_unchanged(screen, row)) continue;
        for (int col = 1; col <= Screen::kCols; ++col) {
            if (screen.is_foreign(row, col)) continue;
            Shown shown;
            if (cleared) {
                shown = Shown{Cell{' ', clear_attr}, true};
            } else if (shift > 0 && row <= Screen::kWindowRows) {
                int from = row + shift;
                shown = from <= Screen::kWindowRows ? m_shown[idx(from, col)]
                                                    : Shown{Cell{' ', clear_attr}, true};
            } else {
                shown = m_shown[idx(row, col)];
            }
            if (!shown.known || !looks_same(shown.cell, screen.cell(row, col))) {
                if (++count >= limit) return count;
            }
        }
    }
    return count;
}

// The notice, each line centred on a blank terminal, the second below the first where the
// terminal has room; no line runs past the right edge.
void Renderer::paint_notice(std::string& out) {
    char size[96];
    std::snprintf(size, sizeof size, "Please make the terminal at least 80x24 (it is %dx%d)",
                  m_cols, m_rows);
    const std::string lines[2] = {
        fitting({size, "At least 80x24, please", "80x24 please", "80x24"}, m_cols),
        fitting({"or press Q to quit", "Q quits", "Q"}, m_cols)};
    const int count = notice_lines();
    select_set(false, out);
    out += seq::kResetColours;
    out += seq::kHideCursor;
    out += seq::kClear;
    for (int i = 0; i < count; ++i) {
        out += seq::kCsi;
        append_number(out, notice_top() + i);
        out += ';';
        append_number(out, std::max(1, (m_cols - static_cast<int>(lines[i].size())) / 2 + 1));
        out += 'H';
        out += lines[i];
    }
    m_notice_shown = true;
    cursor_and_colour_unknown();
}

void Renderer::render(const Screen& screen, const CursorState& cursor, std::string& out) {
    if (too_small()) {
        if (!m_notice_shown) paint_notice(out);
        m_scrolls_seen = screen.scroll_count();
        return;
    }
    if (m_notice_shown) {
        m_notice_shown = false;
        repaint_all();
    }
    // Paint into `cells` first: the cursor is hidden around painting only when there is
    // something to paint off its row, so a frame that changes nothing sends nothing.
    std::string cells;
    const bool moved_rows = clear_or_scroll(screen, cells);
    const PaintedRows painted = paint_cells(screen, cells);
    const bool on_cursor_row =
        !moved_rows &&
        (painted.first == 0 || (painted.first == cursor.row && painted.last == cursor.row));
    place_cursor(screen, cursor, cells, on_cursor_row, out);
}

// Brings the terminal's cells closer to the model before painting: a clear when the
// terminal is unknown or a clear leaves less to paint, a scroll when the model scrolled and
// that leaves less to paint (or must keep what a child left in scrolled rows), else nothing.
// True when it cleared or scrolled.
bool Renderer::clear_or_scroll(const Screen& screen, std::string& cells) {
    const std::uint8_t blank_attr = screen.attr();
    const std::size_t before = cells.size();
    if (!m_valid) {
        emit_clear(0x07, cells);
        m_valid = true;
    } else {
        std::uint64_t scrolls = screen.scroll_count() - m_scrolls_seen;
        int shift = scrolls > Screen::kWindowRows ? Screen::kWindowRows : static_cast<int>(scrolls);
        int plain = differences(screen, 0, false, blank_attr, INT_MAX);
        // A scroll or clear is counted only as far as it could leave less to paint than
        // painting as it is: a count cut off there weighs the same.
        int scrolled =
            shift > 0
                ? std::min(
                      differences(screen, shift, false, blank_attr, std::max(plain - 4, 0)) + 4,
                      plain)
                : plain + 1;
        // A clear would wipe what a child left in cells the system has not written since;
        // and with nothing to paint (an idle poll loop) there is nothing to weigh.
        int cleared =
            screen.any_foreign() || plain == 0
                ? plain + 1
                : std::min(differences(screen, 0, true, blank_attr, std::max(plain - 2, 0)) + 2,
                           plain);
        if (cleared < plain && cleared < scrolled) {
            emit_clear(blank_attr, cells);
        } else if (scrolled < plain || (shift > 0 && screen.any_foreign())) {
            emit_scroll(shift, blank_attr, cells);
        }
    }
    m_scrolls_seen = screen.scroll_count();
    return cells.size() != before;
}

// Paints every cell of the system's own that the terminal does not show as the model has
// it. The terminal is left with ASCII: nothing else it is sent, and nothing a killed system
// leaves behind, reads as line drawing.
Renderer::PaintedRows Renderer::paint_cells(const Screen& screen, std::string& cells) {
    PaintedRows painted;
    const bool same_foreign = m_model_foreign == screen.foreign_cells();
    for (int row = 1; row <= shown_rows(); ++row) {
        if (same_foreign && row_unchanged(screen, row)) continue;
        for (int col = 1; col <= Screen::kCols; ++col) {
            if (screen.is_foreign(row, col)) continue;
            Cell want = screen.cell(row, col);
            Shown& shown = m_shown[idx(row, col)];
            if (shown.known && looks_same(shown.cell, want)) continue;
            advance_to(screen, row, col, cells);
            if (painted.first == 0) painted.first = row;
            painted.last = row;
            bool blank = is_blank_glyph(want.ch);
            // A blank needs only the right background; keep the colours when they match.
            if (!blank || m_term_attr < 0 || ((m_term_attr ^ want.attr) & 0x70) != 0) {
                set_sgr(want.attr, cells);
            }
            const Glyph& glyph = m_glyphs[want.ch];
            // A blank is a blank in either set.
            if (!blank) select_set(glyph.dec(), cells);
            cells += glyph.text();
            shown = Shown{want, true};
            m_term_col = col == Screen::kCols ? -1 : col + 1;
            if (m_term_col < 0) m_term_row = -1;
        }
    }
    if (m_dec_set == 1) select_set(false, cells);
    remember_model(screen);
    return painted;
}

// Sends the painted `cells` to `out`, then shows the cursor where and as `cursor` asks, or
// leaves it hidden. The cursor is hidden while cells are painted, unless it stays shown and
// they are all on its row (a character echoed, a line edited): there the terminal shows
// nothing of the cursor's way along the row but where it ends.
void Renderer::place_cursor(const Screen& screen, const CursorState& cursor,
                            const std::string& cells, bool on_cursor_row, std::string& out) {
    const int was_visible = m_cursor_visible;
    const bool stays_shown = cursor.visible && was_visible == 1 && on_cursor_row;
    if (was_visible != 0 && (!cursor.visible || (!cells.empty() && !stays_shown))) {
        out += seq::kHideCursor;
        m_cursor_visible = 0;
    }
    out += cells;
    if (!cursor.visible) return;
    const int row = std::min(cursor.row, shown_rows());
    const int col = std::min(cursor.col, Screen::kCols);
    advance_to(screen, row, col, out);
    int shape = cursor.shape == CursorState::Shape::kHalfBlock ? 1 : 0;
    if (shape != m_cursor_shape) {
        out += shape ? seq::kHalfBlockCursor : seq::kUnderlineCursor;
        m_cursor_shape = shape;
    }
    if (m_cursor_visible != 1) out += seq::kShowCursor;
    m_cursor_visible = 1;
}

void Renderer::finish(const Screen& screen, std::string& out) {
    // Also after a frame that was cut short, or a child that left the DEC set on.
    if (m_glyphs.uses_dec() || m_dec_set != 0) out += seq::kAsciiSet;
    out += seq::kResetColours;
    out += seq::kDefaultCursor;
    if (!too_small()) {
        int row = std::min(screen.row(), shown_rows());
        int col = std::min(screen.col(), Screen::kCols);
        out += seq::kCsi;
        append_number(out, row);
        out += ';';
        append_number(out, col);
        out += 'H';
    } else if (m_notice_shown) {
        // What comes next starts on the row below the notice, not after its last word.
        out += seq::kCsi;
        append_number(out, std::min(notice_top() + notice_lines(), m_rows));
        out += ";1H";
    }
    out += seq::kShowCursor;
    // What comes after the end is not the system's to know.
    cursor_and_colour_unknown();
    m_dec_set = -1;
}

}  // namespace jx
