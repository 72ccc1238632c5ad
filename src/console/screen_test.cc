/*
 * Exercises the 80x25 screen model through its public calls, checking where printing leaves the
 * position and what the cells then hold. Tables of cases go through one runner, which builds a
 * fresh screen, sets a start position, applies one action and compares the end position and chosen
 * rows. Checks that need attributes, row 25, beeps or the scroll count drive a screen directly.
 * Row contents are compared as text without trailing blanks, so an untouched row equals the empty
 * string.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/screen_dump.h"
#include "support/test_support.h"

namespace jx {
namespace {

using test::digits;

// Left padding for expected rows. The count must not be negative, since the cast would turn it
// into a huge length.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One operation from a print position: where it leaves the position and what rows hold.
struct PositionCase {
    const char* name;
    int row;
    // Goes through `set_position`, which clamps it to 1-81; 81 starts the case in the pending
    // wrap.
    int col;
    // A `std::function`, so that the helpers below and hand-written lambdas, each of its own type,
    // fit in one table.
    std::function<void(Screen&)> act;
    int want_row;
    int want_col;
    // Rows left out are not checked; an empty list checks the position alone.
    std::vector<std::pair<int, std::string>> rows;  // row number, expected content
};

// Uses EXPECT checks throughout, so one failing case does not hide the results of those after it.
void run_cases(const std::vector<PositionCase>& cases) {
    for (const PositionCase& c : cases) {
        // Adds the case name to every failure reported in this pass of the loop, which otherwise
        // would show just the shared lines below.
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no text, position or scroll carries over.
        Screen screen;
        screen.set_position(c.row, c.col);
        c.act(screen);
        EXPECT_EQ(screen.row(), c.want_row);
        EXPECT_EQ(screen.col(), c.want_col);
        for (const auto& [row, content] : c.rows) {
            EXPECT_EQ(screen_row(screen, row), content) << "row " << row;
        }
    }
}

// The lambda keeps its own copy of the string because it runs long after this call has returned; a
// captured reference would dangle. `std::string` also carries embedded NUL bytes through to
// `print_text`.
auto text(std::string t) {
    return [t](Screen& s) { s.print_text(t); };
}
auto line(std::string t) {
    return [t](Screen& s) { s.print_line(t); };
}
auto tab(int column) {
    return [column](Screen& s) { s.tab_to(column); };
}

// The room left is 81 minus the column. At column 78 that is 3, so 5 characters move to row 4; at
// column 76 it is 5, so they fit and end at 81. Column 1 never triggers the early new line, so 100
// characters there fill row 3 and the 81st wraps, leaving 20 on row 4 and the column at 21. From
// column 10 the same text first leaves row 3 empty and ends on row 5.
TEST(ScreenTest, PrintRules) {
    // clang-format off
    run_cases({
        {"5 at column 78 start a new line", 3, 78, text("abcde"), 4, 6,
         {{3, ""}, {4, "abcde"}}},
        {"5 at column 76 fill the line and leave the pending wrap", 3, 76, text("abcde"), 3, 81,
         {{3, blanks(75) + "abcde"}, {4, ""}}},
        {"the pending wrap moves the next glyph to the next line", 3, 76,
         [](Screen& s) { s.print_text("abcde"); s.print_text("f"); },
         4, 2, {{3, blanks(75) + "abcde"}, {4, "f"}}},
        {"100 at column 1 wrap at column 80", 3, 1, text(digits(100)), 4, 21,
         {{3, digits(80)}, {4, digits(100).substr(80)}}},
        {"100 at column 10 first start a new line", 3, 10, text(digits(100)), 5, 21,
         {{3, ""}, {4, digits(80)}, {5, digits(100).substr(80)}}},
        {"80 at column 1 fit exactly", 3, 1, text(digits(80)), 3, 81, {{3, digits(80)}}},
        {"40 at column 41 fit exactly", 3, 41, text(digits(40)), 3, 81,
         {{3, blanks(40) + digits(40)}}},
        {"41 at column 41 do not fit", 3, 41, text(digits(41)), 4, 42, {{4, digits(41)}}},
        {"print_line of 80 at column 1 leaves no empty row", 3, 1,
         [](Screen& s) { s.print_line(digits(80)); s.print_text("x"); },
         4, 2, {{3, digits(80)}, {4, "x"}}},
        {"print_line of an empty text leaves one empty row", 3, 1,
         [](Screen& s) { s.print_line(""); s.print_text("x"); },
         4, 2, {{3, ""}, {4, "x"}}},
        {"print_line ends a line in the pending wrap with one new line", 3, 76, line("abcde"),
         4, 1, {{3, blanks(75) + "abcde"}, {4, ""}}},
        {"an empty text after tab_to changes nothing", 3, 5,
         [](Screen& s) { s.tab_to(20); s.print_text(""); },
         3, 20, {{3, ""}}},
        {"an empty text in the pending wrap changes nothing", 3, 81, text(""), 3, 81, {}},
    });
    // clang-format on
}

// Tab stops follow ((col - 1) / 8 + 1) * 8 + 1: column 5 gives 9, column 9 gives 17, and column 80
// gives 81, so one blank fills the last column. The pending wrap cases for 28 and 29 call
// `print_char` directly, because `print_text` finds no room at column 81 and would start a new
// line before the code is handled.
TEST(ScreenTest, ControlCodesInPrintedText) {
    // clang-format off
    run_cases({
        {"9 to the next tab stop from column 1", 3, 1, text("\tx"), 3, 10, {{3, blanks(8) + "x"}}},
        {"9 from column 5", 3, 5, text("\tx"), 3, 10, {{3, blanks(8) + "x"}}},
        {"9 on a tab stop moves to the next one", 3, 9, text("\tx"), 3, 18,
         {{3, blanks(16) + "x"}}},
        {"9 from column 80 fills the last column", 3, 80, text("\t"), 3, 81, {}},
        {"10 starts a new line", 3, 5, text("a\nb"), 4, 2, {{3, blanks(4) + "a"}, {4, "b"}}},
        {"13 starts a new line", 3, 5, text("a\rb"), 4, 2, {{3, blanks(4) + "a"}, {4, "b"}}},
        {"13 and 10 are two new lines", 3, 5, text("\r\n"), 5, 1, {}},
        {"11 homes without clearing", 5, 7, text("a\x0b"), 1, 1, {{5, blanks(6) + "a"}}},
        {"28 one column right", 3, 5, text("\x1c"), 3, 6, {{3, ""}}},
        {"28 stops at column 80", 3, 80, text("\x1c"), 3, 80, {}},
        {"29 one column left", 3, 5, text("\x1d"), 3, 4, {}},
        {"29 stops at column 1", 3, 1, text("\x1d"), 3, 1, {}},
        // From the pending wrap the visible cursor is on column 80: one left of it.
        {"29 from the pending wrap goes to column 79", 3, 81,
         [](Screen& s) { s.print_char(29); }, 3, 79, {}},
        {"28 at the pending wrap stays there", 3, 81, [](Screen& s) { s.print_char(28); }, 3, 81,
         {}},
        {"30 one row up", 3, 5, text("\x1e"), 2, 5, {}},
        {"30 stops at row 1", 1, 5, text("\x1e"), 1, 5, {}},
        {"31 one row down", 3, 5, text("\x1f"), 4, 5, {}},
        {"31 stops at row 24 without scrolling", 24, 5, text("\x1f"), 24, 5, {}},
        {"other codes below 32 print as glyphs", 3, 5, text(std::string("\x01\x00\x1b", 3)),
         3, 8, {{3, blanks(4) + std::string("\x01\x00\x1b", 3)}}},
    });
    // clang-format on
}

TEST(ScreenTest, BellBeepsWithoutPrinting) {
    Screen screen;
    screen.set_position(3, 5);
    screen.print_text("\a\a");
    EXPECT_EQ(screen.take_beeps(), 2);
    // Taking the beeps also zeroes the count, so a second call finds none.
    EXPECT_EQ(screen.take_beeps(), 0);
    EXPECT_EQ(screen.col(), 5);
    EXPECT_EQ(screen_row(screen, 3), "");
}

TEST(ScreenTest, FormFeedBlanksTheTextWindowOnly) {
    Screen screen;
    // Marks all 25 rows, so both the blanked rows and the spared one can be told apart afterwards.
    for (int row = 1; row <= Screen::kRows; ++row) screen.set_cell(row, 1, Cell{'x', 0x07});
    screen.set_attr(make_attr(7, 1));
    screen.set_position(10, 10);
    screen.print_text("\x0c");
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 1);
    for (int row = 1; row <= Screen::kWindowRows; ++row) {
        // The parentheses around the cell keep the macro from splitting its arguments at the comma
        // inside the braces.
        EXPECT_EQ(screen.cell(row, 1), (Cell{' ', 0x17})) << "row " << row;
    }
    EXPECT_EQ(screen.cell(25, 1), (Cell{'x', 0x07}));
}

// Only columns above 80 are reduced: 81 gives 1, 105 gives 25, and 160 gives 0, which is then
// raised to 1, while 80 stays 80. A new line comes only when the position is already past the
// target, as from 81 to 20.
TEST(ScreenTest, TabTo) {
    // clang-format off
    run_cases({
        {"a negative column means column 1", 3, 1, tab(-5), 3, 1, {}},
        {"a negative column past column 1 starts a new line", 3, 5, tab(-5), 4, 1, {}},
        {"0 means column 1", 3, 1, tab(0), 3, 1, {}},
        {"1 at column 1 prints nothing", 3, 1, tab(1), 3, 1, {}},
        {"81 means column 1", 3, 1, tab(81), 3, 1, {}},
        {"81 past column 1 starts a new line", 3, 10, tab(81), 4, 1, {}},
        {"160 means column 1", 3, 1, tab(160), 3, 1, {}},
        {"105 means column 25", 3, 1, tab(105), 3, 25, {}},
        {"80 from column 1", 3, 1, tab(80), 3, 80, {}},
        {"29 then a text puts it at column 29", 3, 1,
         [](Screen& s) { s.tab_to(29); s.print_text("x"); },
         3, 30, {{3, blanks(28) + "x"}}},
        {"49 at column 55 starts a new line and prints 48 blanks", 3, 55,
         [](Screen& s) { s.tab_to(49); s.print_text("x"); },
         4, 50, {{3, ""}, {4, blanks(48) + "x"}}},
        {"10 at column 10 prints nothing", 3, 10, tab(10), 3, 10, {}},
        {"20 in the pending wrap starts a new line", 3, 81, tab(20), 4, 20, {{4, ""}}},
        {"tab_to on row 24 past the column scrolls", 24, 55, tab(49), 24, 49, {}},
    });
    // clang-format on
}

TEST(ScreenTest, TabToWritesBlanksInTheCurrentAttribute) {
    Screen screen;
    screen.set_position(3, 1);
    screen.set_cell(3, 10, Cell{'q', 0x07});
    screen.set_attr(make_attr(14, 1));
    screen.tab_to(10);
    for (int col = 1; col < 10; ++col) EXPECT_EQ(screen.cell(3, col), (Cell{' ', 0x1E}));
    // The cell at the target column is not written.
    EXPECT_EQ(screen.cell(3, 10), (Cell{'q', 0x07}));
    // The position is already at the target, so this second call neither starts a new line nor
    // writes a blank.
    screen.tab_to(10);
    EXPECT_EQ(screen.cell(3, 10), (Cell{'q', 0x07}));
}

TEST(ScreenTest, NewLineOnRow24ScrollsRowsOneTo24) {
    Screen screen;
    for (int row = 1; row <= Screen::kWindowRows; ++row) {
        screen.set_position(row, 1);
        screen.print_text("row " + std::to_string(row));
    }
    // `set_cell` leaves the print position alone and takes its own attribute, so this marker on
    // row 25 shows whether a scroll disturbs that row.
    screen.set_cell(25, 1, Cell{'Z', 0x4F});
    screen.set_attr(make_attr(7, 1));
    screen.set_position(24, 7);
    // "row 24" ends in column 6, so the mark lands in column 7 and completes the row before the
    // new line scrolls it up to row 23.
    screen.print_line("!");
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 1);
    EXPECT_EQ(screen.scroll_count(), 1u);
    EXPECT_EQ(screen_row(screen, 1), "row 2");
    EXPECT_EQ(screen_row(screen, 23), "row 24!");
    for (int col = 1; col <= Screen::kCols; ++col) {
        // ASSERT stops at the first wrong column instead of reporting up to 80 failures.
        ASSERT_EQ(screen.cell(24, col), (Cell{' ', 0x17})) << "col " << col;
    }
    EXPECT_EQ(screen.cell(25, 1), (Cell{'Z', 0x4F}));
    EXPECT_EQ(screen_row(screen, 25), "Z");
}

// The first 80 characters fill row 24 without scrolling; the 81st leaves the pending wrap, scrolls
// once and starts the new row 24, where 20 characters end at column 21.
TEST(ScreenTest, LongTextOnRow24ScrollsAsItWraps) {
    Screen screen;
    screen.set_position(24, 1);
    screen.print_text(digits(100));
    EXPECT_EQ(screen.scroll_count(), 1u);
    EXPECT_EQ(screen_row(screen, 23), digits(80));
    EXPECT_EQ(screen_row(screen, 24), digits(100).substr(80));
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 21);
}

TEST(ScreenTest, NewLineFromRow25ScrollsAndLandsOnRow24) {
    Screen screen;
    screen.set_cell(25, 1, Cell{'Z', 0x07});
    // Row 2 becomes row 1 if the window scrolls, so this letter proves the scroll happened.
    screen.set_cell(2, 1, Cell{'b', 0x07});
    screen.set_position(25, 3);
    screen.new_line();
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 1);
    EXPECT_EQ(screen.cell(1, 1).ch, 'b');
    EXPECT_EQ(screen.cell(25, 1).ch, 'Z');
}

TEST(ScreenTest, ClearBlanksAllRowsInTheCurrentAttribute) {
    Screen screen;
    screen.set_position(10, 10);
    screen.print_text("text");
    screen.set_cell(25, 80, Cell{'x', 0x1F});
    // Differs from the starting attribute 0x07, so blanks left over from construction would fail
    // the check.
    screen.set_attr(make_attr(0, 0));
    screen.clear();
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 1);
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            ASSERT_EQ(screen.cell(row, col), (Cell{' ', 0x00})) << row << "," << col;
        }
    }
    screen.set_attr(make_attr(2, 4));
    screen.clear();
    // Row 25 is blanked too, unlike with form feed; 0x42 is background 4 in the high digit and
    // foreground 2 in the low one.
    EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 0x42}));
}

// Foreground 30 is 14 plus 16, giving 0x0E with the blink bit 0x80. The background keeps three
// bits, so 9 becomes 1 and 15 becomes 7.
TEST(ScreenTest, Attributes) {
    EXPECT_EQ(make_attr(7, 0), 0x07);
    EXPECT_EQ(make_attr(30, 0), 0x8E);  // blinking yellow
    EXPECT_EQ(make_attr(15, 9), 0x1F);  // bright white on blue
    EXPECT_EQ(make_attr(16, 0), 0x80);  // blinking black
    EXPECT_EQ(make_attr(2, 15), 0x72);
}

TEST(ScreenTest, PrintedTextTakesTheCurrentAttribute) {
    Screen screen;
    screen.set_attr(make_attr(30, 0));
    screen.print_text("a");
    // Changing the attribute affects later glyphs only; the cell already printed keeps the one it
    // was written with.
    screen.set_attr(make_attr(15, 9));
    screen.print_text("b");
    EXPECT_EQ(screen.cell(1, 1), (Cell{'a', 0x8E}));
    EXPECT_EQ(screen.cell(1, 2), (Cell{'b', 0x1F}));
}

}  // namespace
}  // namespace jx
