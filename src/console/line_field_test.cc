#include "console/line_field.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_dump.h"
#include "support/test_support.h"

namespace jx {
namespace {

using test::digits;

using Keys = std::vector<Key>;

// Keys for a text typed character by character.
Keys typed(std::string_view text) {
    Keys keys;
    for (char c : text) keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
    return keys;
}

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The script has no more keys: the line is still being edited.
struct OutOfKeys {};
// The field broke off the program.
struct BrokenOff {};

// The console's side of the field, scripted: keys in groups that arrive together, each
// flush kept as a frame (the screen, the cursor and the beeps since the frame before). The
// field flushes once before it waits for a key, so with keys that arrive one at a time
// (`type_apart`) frame k is the line as the k-th key left it, frame 0 the empty prompt.
class ScriptedHost : public LineFieldHost {
  public:
    struct Frame {
        Screen screen;
        CursorState cursor;
        int beeps;
    };

    ScriptedHost(Screen& screen, CursorState& cursor) : m_screen(screen), m_cursor(cursor) {}

    // Keys that arrive with those before them, or after them when `apart`.
    void press(Key key, bool apart = false) {
        if (apart || m_groups.empty()) m_groups.emplace_back();
        m_groups.back().push_back(key);
    }
    void type(std::string_view chars, bool apart = false) {
        for (Key key : typed(chars)) {
            press(key, apart);
            apart = false;
        }
    }

    Key next_key() override {
        while (!m_groups.empty() && m_groups.front().empty()) m_groups.pop_front();
        if (m_groups.empty()) throw OutOfKeys{};
        Key key = m_groups.front().front();
        m_groups.front().pop_front();
        return key;
    }
    bool key_arrived() const override { return !m_groups.empty() && !m_groups.front().empty(); }
    void flush() override { frames.push_back({m_screen, m_cursor, m_screen.take_beeps()}); }
    [[noreturn]] void break_off() override { throw BrokenOff{}; }

    int beeps() const {
        int beeps = 0;
        for (const Frame& frame : frames) beeps += frame.beeps;
        return beeps;
    }

    std::vector<Frame> frames;

  private:
    Screen& m_screen;
    CursorState& m_cursor;
    std::deque<std::deque<Key>> m_groups;
};

// A line field on a screen model, its keys scripted.
struct Field {
    Screen screen;
    CursorState cursor;
    ScriptedHost host{screen, cursor};

    std::string edit() { return edit_line_field(screen, cursor, host); }
    // Edits until the script runs out, leaving the line being edited on the last frame;
    // fails when the line was accepted instead.
    void edit_until_script_ends() {
        try {
            std::string value = edit();
            ADD_FAILURE() << "the line was accepted: [" << value << "]";
        } catch (const OutOfKeys&) {
        }
    }
    std::string row(int r) const { return screen_row(screen, r); }
    // What the last frame showed.
    std::string shown_row(int r) const {
        return screen_row(host.frames.at(host.frames.size() - 1).screen, r);
    }
    const CursorState& shown_cursor() const {
        return host.frames.at(host.frames.size() - 1).cursor;
    }
};

class LineFieldTest : public ::testing::Test, protected Field {
  protected:
    const ScriptedHost::Frame& frame(std::size_t n) const { return host.frames.at(n); }
    void press(std::uint8_t scan_code) { host.press(Key::extended(scan_code)); }
    // Keys that arrive one at a time, each drawn before the next.
    void type_apart(std::string_view chars) {
        for (char c : chars) host.type(std::string(1, c), true);
    }
    void press_apart(std::uint8_t scan_code) { host.press(Key::extended(scan_code), true); }
};

TEST_F(LineFieldTest, ShowsThePromptAtThePrintPosition) {
    screen.set_attr(make_attr(3, 0));
    screen.tab_to(38);
    host.type("4\r");
    EXPECT_EQ(edit(), "4");
    EXPECT_EQ(row(1), std::string(37, ' ') + "? 4");
    EXPECT_EQ(screen.cell(1, 38), (Cell{'?', 0x03}));
    EXPECT_EQ(screen.cell(1, 40), (Cell{'4', 0x03}));
    // The print position is column 1 of the row below the typed line.
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(LineFieldTest, ValueExtraction) {
    struct Case {
        std::string typed;
        std::string value;
        bool rejected;
    };
    const Case cases[] = {
        {"  hello  ", "hello", false}, {"a,b", "", true},     {"\"a,b\"", "a,b", false},
        {"\"abc  ", "abc  ", false},   {"\"ab\"c", "", true}, {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.typed + "]");
        Field field;
        field.host.type(c.typed + "\r");
        if (c.rejected) field.host.type("ok\r");
        std::string value = field.edit();
        if (!c.rejected) {
            EXPECT_EQ(value, c.value);
            std::string shown = "? " + c.typed;
            shown.erase(shown.find_last_not_of(' ') + 1);
            EXPECT_EQ(field.row(1), shown);
            EXPECT_EQ(field.screen.row(), 2);
            continue;
        }
        EXPECT_EQ(value, "ok");
        EXPECT_EQ(field.row(1), "? " + c.typed);
        EXPECT_EQ(field.row(2), "");
        EXPECT_EQ(field.row(3), "Redo from start");
        EXPECT_EQ(field.row(4), "? ok");
        EXPECT_EQ(field.screen.row(), 5);
        EXPECT_EQ(field.screen.col(), 1);
    }
}

TEST_F(LineFieldTest, RedoFromStartStartsAnEmptyLineInOverwriteMode) {
    // The rejected line is left in insert mode; the new try must not inherit it.
    host.type("a,b");
    press(scan::kIns);
    host.type("\r");
    edit_until_script_ends();
    EXPECT_EQ(shown_row(3), "Redo from start");
    EXPECT_EQ(shown_row(4), "?");
    EXPECT_EQ(shown_cursor().shape, CursorState::Shape::kUnderline);
    EXPECT_EQ(shown_cursor().row, 4);
    EXPECT_EQ(shown_cursor().col, 3);
}

TEST_F(LineFieldTest, CursorShapeFollowsInsertMode) {
    type_apart("abc");
    press_apart(scan::kIns);
    press_apart(scan::kLeft);  // leaves insert mode
    type_apart("\r");
    edit();
    EXPECT_TRUE(frame(3).cursor.visible);
    EXPECT_EQ(frame(3).cursor.shape, CursorState::Shape::kUnderline);
    EXPECT_EQ(frame(3).cursor.row, 1);
    EXPECT_EQ(frame(3).cursor.col, 6);
    EXPECT_EQ(frame(4).cursor.shape, CursorState::Shape::kHalfBlock);
    EXPECT_EQ(frame(5).cursor.shape, CursorState::Shape::kUnderline);
    EXPECT_EQ(frame(5).cursor.col, 5);
    EXPECT_FALSE(cursor.visible);  // once the line is taken
}

TEST_F(LineFieldTest, EditingKeysShowOnTheScreen) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string shown;  // row 1 after the keys
        int cursor_col;
        std::string value;  // after Enter
    };
    const Key left = Key::extended(scan::kLeft), home = Key::extended(scan::kHome);
    const Case cases[] = {
        {"insert in the middle", typed("helo") + Keys{left, Key::extended(scan::kIns)} + typed("l"),
         "? hello", 7, "hello"},
        {"overwrite in the middle", typed("hello") + Keys{home} + typed("J"), "? Jello", 4,
         "Jello"},
        {"Backspace at index 0 deletes the first character",
         typed("abc") + Keys{home} + typed("\b"), "? bc", 3, "bc"},
        {"Backspace redraws the shorter line", typed("abcd\b\b"), "? ab", 5, "ab"},
        {"Del", typed("abcd") + Keys{home, Key::extended(scan::kDel)}, "? bcd", 3, "bcd"},
        {"Right at the end types a blank",
         typed("ab") + Keys{Key::extended(scan::kRight)} + typed("c"), "? ab c", 7, "ab c"},
        {"Tab counts from the start of the text", typed("abc\tx"), "? abc     x", 12, "abc     x"},
        {"Ctrl+Left to the previous word",
         typed("one two") + Keys{Key::extended(scan::kCtrlLeft)} + typed("T"), "? one Two", 8,
         "one Two"},
        {"Ctrl+Right to the next word",
         typed("one two") + Keys{home, Key::extended(scan::kCtrlRight)} + typed("T"), "? one Two",
         8, "one Two"},
        {"End", typed("ab") + Keys{home, Key::extended(scan::kEnd)} + typed("c"), "? abc", 6,
         "abc"},
        {"Esc erases the text from the screen", typed("hello\x1bhi"), "? hi", 5, "hi"},
        {"Ctrl+End deletes to the end",
         typed("hello") + Keys{left, left, Key::extended(scan::kCtrlEnd)}, "? hel", 6, "hel"},
        {"Up changes nothing", typed("ab") + Keys{Key::extended(scan::kUp)}, "? ab", 5, "ab"},
        {"F1 changes nothing", typed("ab") + Keys{Key::extended(scan::kF1)}, "? ab", 5, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field field;
        for (Key key : c.keys) field.host.press(key);
        field.edit_until_script_ends();
        EXPECT_EQ(field.shown_row(1), c.shown);
        EXPECT_EQ(field.shown_cursor().row, 1);
        EXPECT_EQ(field.shown_cursor().col, c.cursor_col);
        // Enter then accepts what is shown (the editor started afresh on a new field).
        Field again;
        for (Key key : c.keys) again.host.press(key);
        again.host.type("\r");
        EXPECT_EQ(again.edit(), c.value);
    }
}

TEST_F(LineFieldTest, BeepsForRefusedKeysOnlyAndF1IsSilent) {
    host.type("ab");
    press(scan::kF1);
    press(scan::kF12);
    host.type("c", true);
    edit_until_script_ends();
    EXPECT_EQ(host.beeps(), 0);
    EXPECT_EQ(shown_row(1), "? abc");

    Field field;
    field.host.type("ab");
    field.host.press(Key::extended(scan::kUp));
    field.host.press(Key::extended(scan::kDown));
    field.host.type("\x07");
    field.edit_until_script_ends();
    EXPECT_EQ(field.host.beeps(), 3);
    EXPECT_EQ(field.shown_row(1), "? ab");
}

TEST_F(LineFieldTest, LineOf255CharactersAndTheRefused256th) {
    host.type(std::string(256, 'x') + "\r");
    std::string value = edit();
    EXPECT_EQ(value, std::string(255, 'x'));
    EXPECT_EQ(host.beeps(), 1);
    // 2 + 255 characters: rows 1 to 3 full, 17 on row 4.
    EXPECT_EQ(row(1), "? " + std::string(78, 'x'));
    EXPECT_EQ(row(4), std::string(17, 'x'));
    EXPECT_EQ(screen.row(), 5);
}

TEST_F(LineFieldTest, LineWrapsPastColumn80) {
    screen.tab_to(38);
    type_apart(digits(50));
    for (int i = 0; i < 10; ++i) press_apart(scan::kLeft);
    type_apart("\r");
    edit();
    // "? " at columns 38-39, the text from column 40: 41 characters, then 9 on row 2.
    const auto& typed = frame(50);
    EXPECT_EQ(screen_row(typed.screen, 1), std::string(37, ' ') + "? " + digits(41));
    EXPECT_EQ(screen_row(typed.screen, 2), digits(50).substr(41));
    EXPECT_EQ(typed.cursor.row, 2);
    EXPECT_EQ(typed.cursor.col, 10);
    // Left from column 1 goes onto the row above.
    EXPECT_EQ(frame(59).cursor.row, 2);
    EXPECT_EQ(frame(59).cursor.col, 1);
    EXPECT_EQ(frame(60).cursor.row, 1);
    EXPECT_EQ(frame(60).cursor.col, 80);
}

TEST_F(LineFieldTest, LineEndingInColumn80LeavesNoEmptyRow) {
    type_apart(std::string(78, 'x') + "\r");
    EXPECT_EQ(edit(), std::string(78, 'x'));
    // The pending wrap: the cursor stays on row 1.
    EXPECT_EQ(frame(78).cursor.row, 1);
    EXPECT_EQ(frame(78).cursor.col, 81);
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(LineFieldTest, LineScrollsTheWindowAtRow24) {
    screen.set_cell(25, 1, Cell{'Z', 0x07});
    for (int i = 0; i < 23; ++i) screen.print_line("line " + std::to_string(i + 1));
    ASSERT_EQ(screen.row(), 24);
    host.type(digits(100) + "\r");
    EXPECT_EQ(edit(), digits(100));
    const auto& typed = host.frames.back();
    EXPECT_EQ(screen_row(typed.screen, 22), "line 23");
    EXPECT_EQ(screen_row(typed.screen, 23), "? " + digits(78));
    EXPECT_EQ(screen_row(typed.screen, 24), digits(100).substr(78));
    EXPECT_EQ(screen_row(typed.screen, 25), "Z");
    EXPECT_EQ(typed.cursor.row, 24);
    EXPECT_EQ(typed.cursor.col, 23);
    // The new line after the typed text scrolls once more.
    EXPECT_EQ(row(22), "? " + digits(78));
    EXPECT_EQ(row(23), digits(100).substr(78));
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), "Z");
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(LineFieldTest, EnterStartsTheNewLineFromTheCursor) {
    // A wrapped line with the cursor moved back onto its first row.
    host.type(digits(90));
    press(scan::kHome);
    host.type("\r");
    EXPECT_EQ(edit(), digits(90));
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(screen.col(), 1);
}

}  // namespace
}  // namespace jx
