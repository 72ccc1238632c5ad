#include "console/line_field.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "console/line_editor.h"

namespace jx {

namespace {

// One line being edited: where its first character goes, and how much of it was drawn.
class LineField {
  public:
    LineField(Screen& screen, CursorState& cursor, LineFieldHost& host)
        : m_screen(screen), m_cursor(cursor), m_host(host) {}

    std::string edit();

  private:
    void render(const LineEditor& editor);
    void place_cursor(std::size_t index, std::size_t length, int& row, int& col) const;
    EditResult edit_arrived_keys(LineEditor& editor, bool& undrawn);
    void show(const LineEditor& editor);

    Screen& m_screen;
    CursorState& m_cursor;
    LineFieldHost& m_host;
    long m_edit_start = 0;  // linear cell offset of the first character
    bool m_edit_start_pending = false;
    std::size_t m_edit_drawn = 0;
};

// Draws the line's text from its first cell, scrolling the window when it runs past row
// 24, and blanks what an earlier, longer text left behind.
void LineField::render(const LineEditor& editor) {
    const std::string& text = editor.text();
    const Cell blank{' ', m_screen.attr()};
    for (std::size_t i = 0; i < std::max(text.size(), m_edit_drawn); ++i) {
        long offset = m_edit_start + static_cast<long>(i);
        long row = offset / Screen::kCols + 1;
        if (i < text.size()) {
            while (row > Screen::kWindowRows) {
                m_screen.scroll_window();
                m_edit_start -= Screen::kCols;
                --row;
            }
        }
        if (row < 1 || row > Screen::kWindowRows) continue;
        int col = static_cast<int>(offset % Screen::kCols) + 1;
        Cell cell =
            i < text.size() ? Cell{static_cast<std::uint8_t>(text[i]), m_screen.attr()} : blank;
        m_screen.set_cell(static_cast<int>(row), col, cell);
    }
    m_edit_drawn = text.size();
}

// Where the edit cursor stands: after a last character in column 80 it is in the
// pending-wrap state (column 81).
void LineField::place_cursor(std::size_t index, std::size_t length, int& row, int& col) const {
    long offset = m_edit_start + static_cast<long>(index);
    bool at_end = index == length;
    bool after_full_row = offset % Screen::kCols == 0 && (index > 0 || m_edit_start_pending);
    if (at_end && after_full_row) {
        row = static_cast<int>(offset / Screen::kCols);
        col = Screen::kCols + 1;
        return;
    }
    row = static_cast<int>(offset / Screen::kCols) + 1;
    col = static_cast<int>(offset % Screen::kCols) + 1;
}

// Hands the editor the next key, waiting for one, then every key that has arrived with it,
// until one ends the line; `undrawn` tells whether keys before that one changed the line
// since it was drawn. The line is drawn once for all of them, so a paste is one frame and
// the keys it has refused sound one beep.
EditResult LineField::edit_arrived_keys(LineEditor& editor, bool& undrawn) {
    undrawn = false;
    for (;;) {
        EditResult result = editor.handle(m_host.next_key());
        if (result == EditResult::kBeep) m_screen.beep();
        if (result == EditResult::kAccept || result == EditResult::kBreak) return result;
        undrawn = true;
        if (!m_host.key_arrived()) return result;
    }
}

// Draws the line being edited and puts the edit cursor on it.
void LineField::show(const LineEditor& editor) {
    render(editor);
    place_cursor(editor.cursor(), editor.text().size(), m_cursor.row, m_cursor.col);
    m_cursor.visible = true;
    m_cursor.shape =
        editor.insert_mode() ? CursorState::Shape::kHalfBlock : CursorState::Shape::kUnderline;
}

std::string LineField::edit() {
    LineEditor editor;
    for (;;) {
        m_screen.print_text("? ");
        m_edit_start = (m_screen.row() - 1L) * Screen::kCols + (m_screen.col() - 1);
        m_edit_start_pending = m_screen.col() > Screen::kCols;
        m_edit_drawn = 0;
        editor.reset();
        for (;;) {
            show(editor);
            m_host.flush();
            bool undrawn = false;
            EditResult result = edit_arrived_keys(editor, undrawn);
            if (result == EditResult::kAccept && undrawn) {
                // Keys typed ahead with the Enter: the line they made, and their beep, are
                // out before the line is taken.
                show(editor);
                m_host.flush();
            }
            if (result == EditResult::kAccept) break;
            if (result == EditResult::kBreak) {
                // The rest of the text stays shown and "*Break*" follows it.
                if (undrawn) render(editor);
                int row = 0, col = 0;
                place_cursor(editor.text().size(), editor.text().size(), row, col);
                m_screen.set_position(std::max(row, 1), col);
                m_host.break_off();
            }
        }
        int row = 0, col = 0;
        place_cursor(editor.cursor(), editor.text().size(), row, col);
        m_screen.set_position(std::max(row, 1), col);
        m_screen.new_line();
        m_cursor.visible = false;
        if (auto value = extract_value(editor.text())) return *value;
        m_screen.new_line();
        m_screen.print_text("Redo from start");
        m_screen.new_line();
    }
}

}  // namespace

std::string edit_line_field(Screen& screen, CursorState& cursor, LineFieldHost& host) {
    return LineField(screen, cursor, host).edit();
}

}  // namespace jx
