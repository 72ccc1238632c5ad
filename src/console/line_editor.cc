/*
 * Turns keys into edits of one line, held as text, cursor index and insert flag, and takes the
 * value out of a finished line. A key enters through handle(), which looks up its command, has
 * apply() carry it out and then decides whether insert mode ends. Whatever adds characters goes
 * through type(), where the length limit is checked. The cursor stays between 0 and the text's
 * length, and the string calls rely on that. extract_value() is separate and works on the line's
 * text alone.
 */
#include "console/line_editor.h"

namespace jx {

namespace {

// ASCII ranges are spelled out, so the locale plays no part; an underscore or a byte above 127
// separates words.
bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr Key ext(std::uint8_t code) { return Key::extended(code); }
// ctrl('M') is character 13, the same as Enter, so one row serves both.
constexpr Key ctrl(char c) { return Key::character(chr::ctrl(c)); }
constexpr Key fn(int n) { return Key::extended(scan::function_key(n)); }

// One row of the key table. Several keys may share a command, but a key listed twice would get the
// command of its first row.
struct Binding {
    Key key;
    EditCommand command;
};

// The editor's keys. An extended key not named here beeps; a character below 32 not named
// here is ignored; any other character is typed.
// clang-format off
constexpr Binding kKeyTable[] = {
    {ctrl('M'), EditCommand::kAccept},                                            // Enter
    {ctrl('H'), EditCommand::kDeleteBack},                                        // Backspace
    {ext(scan::kDel), EditCommand::kDelete},
    {ext(scan::kLeft), EditCommand::kLeft},           {ctrl(']'), EditCommand::kLeft},
    {ext(scan::kRight), EditCommand::kRight},         {ctrl('\\'), EditCommand::kRight},
    {ext(scan::kCtrlLeft), EditCommand::kWordLeft},   {ctrl('B'), EditCommand::kWordLeft},
    {ext(scan::kCtrlRight), EditCommand::kWordRight}, {ctrl('F'), EditCommand::kWordRight},
    {ext(scan::kHome), EditCommand::kHome},           {ctrl('K'), EditCommand::kHome},
    {ext(scan::kEnd), EditCommand::kEnd},             {ctrl('N'), EditCommand::kEnd},
    {ext(scan::kCtrlEnd), EditCommand::kDeleteToEnd}, {ctrl('E'), EditCommand::kDeleteToEnd},
    {ctrl('['), EditCommand::kErase},                 {ctrl('U'), EditCommand::kErase},  // Esc
    {ext(scan::kIns), EditCommand::kToggleInsert},    {ctrl('R'), EditCommand::kToggleInsert},
    {ctrl('I'), EditCommand::kTab},                                               // Tab
    {ctrl('C'), EditCommand::kBreak},
    {ext(scan::kUp), EditCommand::kBeep},             {ext(scan::kDown), EditCommand::kBeep},
    {ext(scan::kCtrlHome), EditCommand::kBeep},       {ext(scan::kCtrlPgDn), EditCommand::kBeep},
    {ctrl('G'), EditCommand::kBeep},                  {ctrl('L'), EditCommand::kBeep},
    {fn(1), EditCommand::kIgnore},  {fn(2), EditCommand::kIgnore},  {fn(3), EditCommand::kIgnore},
    {fn(4), EditCommand::kIgnore},  {fn(5), EditCommand::kIgnore},  {fn(6), EditCommand::kIgnore},
    {fn(7), EditCommand::kIgnore},  {fn(8), EditCommand::kIgnore},  {fn(9), EditCommand::kIgnore},
    {fn(10), EditCommand::kIgnore}, {fn(11), EditCommand::kIgnore}, {fn(12), EditCommand::kIgnore},
    // Control characters that go into the line as characters.
    {ctrl('A'), EditCommand::kType}, {ctrl('D'), EditCommand::kType}, {ctrl('O'), EditCommand::kType},
    {ctrl('P'), EditCommand::kType}, {ctrl('Q'), EditCommand::kType}, {ctrl('S'), EditCommand::kType},
    {ctrl('V'), EditCommand::kType}, {ctrl('W'), EditCommand::kType}, {ctrl('X'), EditCommand::kType},
    {ctrl('Y'), EditCommand::kType}, {ctrl('Z'), EditCommand::kType},
};
// clang-format on

// Commands after which insert mode is off.
bool leaves_insert(EditCommand command) {
    switch (command) {
        case EditCommand::kAccept:
        case EditCommand::kLeft:
        case EditCommand::kRight:
        case EditCommand::kWordLeft:
        case EditCommand::kWordRight:
        case EditCommand::kHome:
        case EditCommand::kEnd:
        case EditCommand::kDeleteToEnd:
        case EditCommand::kErase:
            return true;
        // kToggleInsert has to end up here: handle() would otherwise clear the flag right after
        // apply() had set it. Typing, Tab and the two single-character deletes keep the mode too.
        default:
            return false;
    }
}

}  // namespace

EditCommand edit_command(Key key) {
    for (const Binding& binding : kKeyTable) {
        if (binding.key == key) return binding.command;
    }
    if (key.is_extended()) return EditCommand::kBeep;
    // Character 10 (Ctrl+J) has no row and is ignored, while 32, the blank, is typed.
    return key.ch < 32 ? EditCommand::kIgnore : EditCommand::kType;
}

void LineEditor::reset() {
    // Text and cursor go back together, since type() subtracts the cursor from the text's length
    // in unsigned arithmetic.
    m_text.clear();
    m_cursor = 0;
    m_insert = false;
}

// Types characters at the cursor, inserting or replacing; refused whole beyond 255.
EditResult LineEditor::type(std::string_view chars) {
    // Overwriting grows the text just by what runs past its end: 5 blanks at index 3 of "hello"
    // add 3 + 5 - 5 = 3. Comparing first keeps the unsigned subtraction from wrapping.
    std::size_t grows = m_insert ? chars.size()
                                 : (m_cursor + chars.size() > m_text.size()
                                        ? m_cursor + chars.size() - m_text.size()
                                        : 0);
    // Tested before anything is touched: a line of 250 takes 5 more characters but refuses 6.
    if (m_text.size() + grows > kMaxLength) return EditResult::kBeep;
    if (m_insert) {
        m_text.insert(m_cursor, chars);
    } else {
        // The count is clipped to what is left of the text, and the surplus extends it: at index 3
        // of "hello", 5 blanks replace "lo" and give length 8.
        m_text.replace(m_cursor, std::min(chars.size(), m_text.size() - m_cursor), chars);
    }
    m_cursor += chars.size();
    return EditResult::kChanged;
}

// Insert mode is cleared after apply(), because type() still needs the old mode and the result
// tells whether the key was refused.
EditResult LineEditor::handle(Key key) {
    const EditCommand command = edit_command(key);
    const EditResult result = apply(command, key);
    // A refused key changes nothing, insert mode included.
    if (result != EditResult::kBeep && leaves_insert(command)) m_insert = false;
    return result;
}

// Carries out one command; `key` is the key that stands for it.
EditResult LineEditor::apply(EditCommand command, Key key) {
    // Commands with a result of their own return it; those that break report kChanged even if
    // nothing moved, as Left at index 0.
    switch (command) {
        case EditCommand::kAccept:
            return EditResult::kAccept;
        case EditCommand::kBreak:
            return EditResult::kBreak;
        case EditCommand::kBeep:
            return EditResult::kBeep;
        case EditCommand::kIgnore:
            return EditResult::kIgnored;
        case EditCommand::kType:
            // The view points into the parameter `key`, which lives until type() has returned.
            return type(std::string_view(reinterpret_cast<const char*>(&key.ch), 1));
        case EditCommand::kTab:
            // The count runs from 1 to 8, never 0: index 3 gives 5 blanks, index 8 gives 8. They
            // go in as one string, so a refusal leaves no partial tab.
            return type(std::string(8 - m_cursor % 8, ' '));
        case EditCommand::kDeleteBack:  // at index 0 it deletes the character under the cursor
            if (m_cursor > 0) {
                m_text.erase(--m_cursor, 1);
            } else if (!m_text.empty()) {
                m_text.erase(0, 1);
            }
            break;
        case EditCommand::kDelete:
            if (m_cursor < m_text.size()) m_text.erase(m_cursor, 1);
            break;
        case EditCommand::kLeft:
            if (m_cursor > 0) --m_cursor;
            break;
        case EditCommand::kRight:  // at the end of the text it types a blank
            // Both modes append here, and on a full line the key beeps.
            if (m_cursor == m_text.size()) return type(" ");
            ++m_cursor;
            break;
        // Separators go first, then the word before them: from index 4 of "one two" the cursor
        // passes 3 and stops at 0. Testing for 0 first keeps the index from wrapping.
        case EditCommand::kWordLeft:
            while (m_cursor > 0 && !is_word_char(m_text[m_cursor - 1])) --m_cursor;
            while (m_cursor > 0 && is_word_char(m_text[m_cursor - 1])) --m_cursor;
            break;
        // The reverse order: out of the current word, then over the separators. In "ab..,cd" index
        // 0 leads to 2, then 5; without a next word it ends at the text's end.
        case EditCommand::kWordRight:
            while (m_cursor < m_text.size() && is_word_char(m_text[m_cursor])) ++m_cursor;
            while (m_cursor < m_text.size() && !is_word_char(m_text[m_cursor])) ++m_cursor;
            break;
        case EditCommand::kHome:
            m_cursor = 0;
            break;
        case EditCommand::kEnd:
            m_cursor = m_text.size();
            break;
        case EditCommand::kDeleteToEnd:
            m_text.erase(m_cursor);
            break;
        case EditCommand::kErase:
            m_text.clear();
            m_cursor = 0;
            break;
        case EditCommand::kToggleInsert:
            m_insert = !m_insert;
            break;
    }
    return EditResult::kChanged;
}

// Takes the value out of an accepted line, or nothing when it must be typed again.
std::optional<std::string> extract_value(std::string_view line) {
    // `pos` moves past what has been used up, and the line is valid if nothing remains behind it.
    std::size_t pos = 0;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string value;
    if (pos < line.size() && line[pos] == '"') {
        std::size_t close = line.find('"', pos + 1);
        // Trailing blanks stay, as nothing closes the value; a lone quote gives an empty string.
        if (close == std::string_view::npos) return std::string(line.substr(pos + 1));
        value = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        while (pos < line.size() && line[pos] == ' ') ++pos;
    } else {
        std::size_t comma = line.find(',', pos);
        // With a comma, `pos` stops on it and the check at the end fails, even for "a," where
        // nothing follows.
        std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        value = line.substr(pos, end - pos);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        pos = end;
    }
    // An empty line passes with 0 == 0 and yields an empty string, which is a value and not a
    // retry.
    if (pos != line.size()) return std::nullopt;
    return value;
}

}  // namespace jx
