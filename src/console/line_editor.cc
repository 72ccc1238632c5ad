#include "console/line_editor.h"

namespace jx {

namespace {

bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Control characters that go into the line as characters: Ctrl+A, D, O, P, Q, S, V-Z.
bool is_typed_control(std::uint8_t c) {
    return c == 1 || c == 4 || c == 15 || c == 16 || c == 17 || c == 19 || (c >= 22 && c <= 26);
}

}  // namespace

void LineEditor::reset() {
    m_text.clear();
    m_cursor = 0;
    m_insert = false;
}

// Types characters at the cursor, inserting or replacing; refused whole beyond 255.
EditResult LineEditor::type(std::string_view chars) {
    std::size_t grows = m_insert ? chars.size()
                                 : (m_cursor + chars.size() > m_text.size()
                                        ? m_cursor + chars.size() - m_text.size()
                                        : 0);
    if (m_text.size() + grows > kMaxLength) return EditResult::kBeep;
    if (m_insert) {
        m_text.insert(m_cursor, chars);
    } else {
        m_text.replace(m_cursor, std::min(chars.size(), m_text.size() - m_cursor), chars);
    }
    m_cursor += chars.size();
    return EditResult::kChanged;
}

// Handles one key of the line editor's table.
EditResult LineEditor::handle(Key key) {
    if (key.is_extended()) {
        switch (key.scan) {
            case scan::kDel:
                if (m_cursor < m_text.size()) m_text.erase(m_cursor, 1);
                return EditResult::kChanged;
            case scan::kLeft: key = Key::character(29); break;
            case scan::kRight: key = Key::character(28); break;
            case scan::kCtrlLeft: key = Key::character(2); break;
            case scan::kCtrlRight: key = Key::character(6); break;
            case scan::kHome: key = Key::character(11); break;
            case scan::kEnd: key = Key::character(14); break;
            case scan::kCtrlEnd: key = Key::character(5); break;
            case scan::kIns: key = Key::character(18); break;
            default:
                if ((key.scan >= scan::kF1 && key.scan <= scan::kF10) || key.scan == scan::kF11 ||
                    key.scan == scan::kF12) {
                    return EditResult::kIgnored;
                }
                return EditResult::kBeep;
        }
    }
    const std::uint8_t c = key.ch;
    bool leaves_insert = true;
    EditResult result = EditResult::kChanged;
    switch (c) {
        case 13:  // Enter
            m_insert = false;
            return EditResult::kAccept;
        case 3:
            return EditResult::kBreak;
        case 8:  // Backspace; at index 0 it deletes the character under the cursor
            leaves_insert = false;
            if (m_cursor > 0) {
                m_text.erase(--m_cursor, 1);
            } else if (!m_text.empty()) {
                m_text.erase(0, 1);
            }
            break;
        case 29:  // Left
            if (m_cursor > 0) --m_cursor;
            break;
        case 28:  // Right: at the end of the text it types a blank
            if (m_cursor < m_text.size()) {
                ++m_cursor;
            } else {
                bool insert = m_insert;
                result = type(" ");
                m_insert = insert;
            }
            break;
        case 2:  // Ctrl+Left: start of the previous word
            while (m_cursor > 0 && !is_word_char(m_text[m_cursor - 1])) --m_cursor;
            while (m_cursor > 0 && is_word_char(m_text[m_cursor - 1])) --m_cursor;
            break;
        case 6:  // Ctrl+Right: start of the next word
            while (m_cursor < m_text.size() && is_word_char(m_text[m_cursor])) ++m_cursor;
            while (m_cursor < m_text.size() && !is_word_char(m_text[m_cursor])) ++m_cursor;
            break;
        case 11:  // Home
            m_cursor = 0;
            break;
        case 14:  // End
            m_cursor = m_text.size();
            break;
        case 5:  // Ctrl+End: delete to the end
            m_text.erase(m_cursor);
            break;
        case 27:  // Esc: erase the whole line
        case 21:
            m_text.clear();
            m_cursor = 0;
            break;
        case 18:  // Ins
            m_insert = !m_insert;
            return EditResult::kChanged;
        case 9: {  // Tab: blanks up to the next multiple of 8 of the cursor index
            std::size_t blanks = 8 - m_cursor % 8;
            return type(std::string(blanks, ' '));
        }
        case 7:
        case 12:
            return EditResult::kBeep;
        default:
            if (c < 32 && !is_typed_control(c)) return EditResult::kIgnored;
            return type(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
    if (result == EditResult::kBeep) return result;  // refused: nothing changes
    if (leaves_insert) m_insert = false;
    return result;
}

// Takes the value out of an accepted line, or nothing when it must be typed again.
std::optional<std::string> extract_value(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string value;
    if (pos < line.size() && line[pos] == '"') {
        std::size_t close = line.find('"', pos + 1);
        if (close == std::string_view::npos) return std::string(line.substr(pos + 1));
        value = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        while (pos < line.size() && line[pos] == ' ') ++pos;
    } else {
        std::size_t comma = line.find(',', pos);
        std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        value = line.substr(pos, end - pos);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        pos = end;
    }
    if (pos != line.size()) return std::nullopt;
    return value;
}

}  // namespace jx
