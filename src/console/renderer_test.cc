#include "console/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/cp437.h"

namespace jx {
namespace {

// ANSI colour number of each PC colour 0-7.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A small terminal that understands the sequences a renderer may send: cursor moves (H, C,
// D, G), SGR colours, clear (2J, background colour erase), scroll regions with line feeds,
// cursor visibility and shape, and UTF-8 glyphs with the usual pending wrap at column 80.
// Its colours start as, and a reset makes them, the terminal's own default (-1), which is
// not black: only an explicit background draws black on a light-themed terminal.
class MiniTerminal {
  public:
    struct Cell {
        char32_t glyph = U' ';
        int fg = -1;  // ANSI 0-15, -1 the default
        int bg = -1;  // ANSI 0-7, -1 the default
        bool blink = false;
    };

    MiniTerminal() { clear(); }

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                i = csi(bytes, i);
            } else if (c == '\n') {
                line_feed();
                ++i;
            } else if (c == '\a') {
                ++bells;
                ++i;
            } else if (c == '\r') {
                m_col = 1;
                m_wrap = false;
                ++i;
            } else {
                i = glyph(bytes, i);
            }
        }
    }

    Cell at(int row, int col) const { return m_cells[(row - 1) * 80 + (col - 1)]; }
    void put(int row, int col, Cell cell) { m_cells[(row - 1) * 80 + (col - 1)] = cell; }
    int row() const { return m_row; }
    int col() const { return m_col; }
    bool cursor_visible = true;
    int cursor_shape = 0;  // the last DECSCUSR parameter
    int bells = 0;
    // As the Linux console: SGR 90-97 set the bold attribute and a colour of 30-37, bold
    // draws the foreground bright, and only a reset ends bold (30-37 keep it).
    bool bright_is_bold = false;

  private:
    void clear() {
        for (auto& cell : m_cells) cell = Cell{U' ', -1, m_bg, false};
    }
    void scroll_up() {
        for (int row = m_top; row < m_bottom; ++row) {
            for (int col = 1; col <= 80; ++col) put(row, col, at(row + 1, col));
        }
        for (int col = 1; col <= 80; ++col) put(m_bottom, col, Cell{U' ', -1, m_bg, false});
    }
    void line_feed() {
        m_wrap = false;
        if (m_row == m_bottom) {
            scroll_up();
        } else if (m_row < 25) {
            ++m_row;
        }
    }
    std::size_t glyph(const std::string& bytes, std::size_t i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (bytes.at(i + k) & 0x3F);
        if (m_wrap) {
            m_col = 1;
            line_feed();
        }
        int fg = m_bold && m_fg >= 0 ? m_fg | 8 : m_fg;
        put(m_row, m_col, Cell{cp, fg, m_bg, m_blink});
        if (m_col == 80) {
            m_wrap = true;
        } else {
            ++m_col;
        }
        return i + 1 + extra;
    }
    std::size_t csi(const std::string& bytes, std::size_t i) {
        if (bytes.at(i + 1) == '(') {
            // A UTF-8 terminal is only ever set back to ASCII.
            EXPECT_EQ(bytes.at(i + 2), 'B') << "a character set other than ASCII";
            return i + 3;
        }
        EXPECT_EQ(bytes.at(i + 1), '[') << "not a CSI sequence";
        std::size_t j = i + 2;
        bool private_mode = bytes.at(j) == '?';
        if (private_mode) ++j;
        std::vector<int> params;
        int value = -1;
        while (std::isdigit(static_cast<unsigned char>(bytes.at(j))) || bytes.at(j) == ';') {
            if (bytes[j] == ';') {
                params.push_back(value);
                value = -1;
            } else {
                value = (value < 0 ? 0 : value * 10) + (bytes[j] - '0');
            }
            ++j;
        }
        params.push_back(value);
        bool space = bytes.at(j) == ' ';
        if (space) ++j;
        char final = bytes.at(j);
        auto param = [&](std::size_t k, int fallback) {
            return k < params.size() && params[k] >= 0 ? params[k] : fallback;
        };
        if (private_mode) {
            EXPECT_EQ(param(0, 0), 25);
            cursor_visible = final == 'h';
        } else if (space && final == 'q') {
            cursor_shape = param(0, 0);
        } else if (final == 'H') {
            m_row = param(0, 1);
            m_col = param(1, 1);
            m_wrap = false;
        } else if (final == 'C') {
            m_col = std::min(80, m_col + param(0, 1));
            m_wrap = false;
        } else if (final == 'D') {
            m_col = std::max(1, m_col - param(0, 1));
            m_wrap = false;
        } else if (final == 'G') {
            m_col = param(0, 1);
            m_wrap = false;
        } else if (final == 'J') {
            EXPECT_EQ(param(0, 0), 2);
            clear();
        } else if (final == 'r') {
            m_top = param(0, 1);
            m_bottom = param(1, 25);
            m_row = 1;
            m_col = 1;
            m_wrap = false;
        } else if (final == 'm') {
            for (std::size_t k = 0; k < params.size(); ++k) sgr(param(k, 0));
        } else {
            ADD_FAILURE() << "unexpected sequence ending in " << final;
        }
        return j + 1;
    }
    void sgr(int n) {
        if (n == 0) {
            m_fg = -1;
            m_bg = -1;
            m_blink = false;
            m_bold = false;
        } else if (n >= 30 && n <= 37) {
            m_fg = n - 30;
        } else if (n >= 90 && n <= 97 && bright_is_bold) {
            m_fg = n - 90;
            m_bold = true;
        } else if (n >= 90 && n <= 97) {
            m_fg = n - 90 + 8;
        } else if (n >= 40 && n <= 47) {
            m_bg = n - 40;
        } else if (n == 5) {
            m_blink = true;
        } else {
            ADD_FAILURE() << "unexpected SGR " << n;
        }
    }

    std::array<Cell, 25 * 80> m_cells;
    int m_row = 1, m_col = 1;
    bool m_wrap = false;
    int m_top = 1, m_bottom = 25;
    int m_fg = -1, m_bg = -1;
    bool m_blink = false;
    bool m_bold = false;
};

// Where the terminal shows something else than the model; empty when it shows the model.
std::string mismatch(const Screen& screen, const MiniTerminal& term) {
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            if (screen.is_foreign(row, col)) continue;
            Cell want = screen.cell(row, col);
            MiniTerminal::Cell got = term.at(row, col);
            int bg = kAnsi[(want.attr >> 4) & 7];
            int fg = (want.attr & 8) | kAnsi[want.attr & 7];
            bool same = got.bg == bg;
            if (is_blank_glyph(want.ch)) {
                same = same && got.glyph == U' ';
            } else {
                same = same && got.glyph == cp437_to_unicode(want.ch) && got.fg == fg &&
                       got.blink == ((want.attr & 0x80) != 0);
            }
            if (!same) {
                return "cell " + std::to_string(row) + "," + std::to_string(col) + " char " +
                       std::to_string(want.ch) + " attr " + std::to_string(want.attr);
            }
        }
    }
    return "";
}

// The bytes of an output that are not part of an escape sequence or a bell: the cell data.
std::string cell_data(const std::string& out) {
    std::string data;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b') {
            std::size_t j = i + 2;
            while (j < out.size() && !std::isalpha(static_cast<unsigned char>(out[j]))) ++j;
            i = j;
        } else if (out[i] != '\a' && out[i] != '\n') {
            data += out[i];
        }
    }
    return data;
}

std::string filled_row(int row) {
    std::string text = "row " + std::to_string(row) + " ";
    while (text.size() < 80) text += static_cast<char>('a' + (text.size() + row) % 26);
    return text;
}

class RendererTest : public ::testing::Test {
  protected:
    Screen screen;
    CursorState cursor;
    Renderer renderer;
    MiniTerminal term;

    // Renders a frame, feeds it to the terminal and returns its bytes.
    std::string frame() {
        std::string out;
        renderer.render(screen, cursor, out);
        term.feed(out);
        return out;
    }
    void fill_window() {
        for (int row = 1; row <= Screen::kWindowRows; ++row) {
            screen.set_position(row, 1);
            screen.print_text(filled_row(row));
        }
    }
};

TEST_F(RendererTest, FirstFrameClearsAndPaintsOnlyWhatIsNotBlank) {
    screen.set_position(3, 10);
    screen.print_text("hi");
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(cell_data(out), "hi");
    EXPECT_EQ(mismatch(screen, term), "");
}

TEST_F(RendererTest, FirstFrameClearsWhateverTheTerminalShowed) {
    term.feed("\x1b[5;5Hleft over");
    frame();
    EXPECT_EQ(mismatch(screen, term), "");
}

TEST_F(RendererTest, RedrawOfAnUnchangedScreenSendsNoCellData) {
    fill_window();
    frame();
    std::string out = frame();
    EXPECT_EQ(cell_data(out), "");
    EXPECT_LE(out.size(), 8u);

    cursor.visible = true;
    cursor.row = 5;
    cursor.col = 7;
    frame();
    out = frame();
    EXPECT_EQ(cell_data(out), "");
    EXPECT_LE(out.size(), 16u);  // hide and show the cursor, at most
}

TEST_F(RendererTest, OneCellChangeSendsAFewBytes) {
    fill_window();
    frame();
    screen.set_cell(12, 40, Cell{'#', 0x07});
    std::string out = frame();
    EXPECT_EQ(cell_data(out), "#");
    EXPECT_LE(out.size(), 24u);
    EXPECT_EQ(mismatch(screen, term), "");
}

// Between two changed cells of a row, cells that already show what the model has are
// written again instead of jumped over, when that is shorter and leaves them as they are.
TEST(RendererGaps, MatchingCellsAreWrittenWhereThatIsShorterThanAMove) {
    struct Case {
        const char* name;
        std::string gap;  // code page 437 bytes between the two changed cells
        std::uint8_t gap_attr;
        bool foreign;
        const char* between;            // what is sent between the two changed cells
        std::uint8_t edge_attr = 0x02;  // of the two changed cells
    };
    const Case cases[] = {
        {"a blank", " ", 0x02, false, " "},
        {"two letters", "xy", 0x02, false, "xy"},
        {"three blanks", "   ", 0x02, false, "   "},
        {"a blank in another foreground", " ", 0x0E, false, " "},
        {"a letter in another foreground", "x", 0x0E, false, "\x1b[C"},
        {"a blinking letter", "x", 0x82, false, "\x1b[C"},
        {"a blank in another background", " ", 0x12, false, "\x1b[C"},
        {"a line glyph, as long as the move", "\xC4", 0x02, false, "\x1b[C"},
        {"line glyphs, longer than the move", "\xC4\xC4", 0x02, false, "\x1b[2C"},
        {"five blanks", "     ", 0x02, false, "\x1b[5C"},
        {"what a child left", " ", 0x02, true, "\x1b[C"},
        {"a blank between blinking letters", " ", 0x02, false, "\x1b[C", 0x82},
        {"a blinking blank between blinking letters", " ", 0x82, false, " ", 0x82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        const int last = 11 + static_cast<int>(c.gap.size());
        screen.set_cell(3, 10, Cell{'a', c.edge_attr});
        for (std::size_t i = 0; i < c.gap.size(); ++i) {
            screen.set_cell(3, 11 + static_cast<int>(i),
                            Cell{static_cast<std::uint8_t>(c.gap[i]), c.gap_attr});
        }
        screen.set_cell(3, last, Cell{'b', c.edge_attr});
        Renderer renderer;
        MiniTerminal term;
        std::string out;
        renderer.render(screen, CursorState{}, out);
        term.feed(out);
        if (c.foreign) {
            // A child wrote over the gap; every other cell of the screen is the system's own.
            term.feed("\x1b[3;11H\x1b[0mq");
            renderer.forget_cells();
            screen.mark_foreign();
            for (int row = 1; row <= Screen::kRows; ++row) {
                for (int col = 1; col <= Screen::kCols; ++col) {
                    if (row != 3 || col < 11 || col >= last) {
                        screen.set_cell(row, col, screen.cell(row, col));
                    }
                }
            }
        }
        screen.set_cell(3, 10, Cell{'A', c.edge_attr});
        screen.set_cell(3, last, Cell{'B', c.edge_attr});
        out.clear();
        renderer.render(screen, CursorState{}, out);
        term.feed(out);
        EXPECT_EQ(mismatch(screen, term), "");
        std::size_t a = out.find('A');
        ASSERT_NE(a, std::string::npos);
        EXPECT_EQ(out.substr(a + 1, out.find('B', a) - a - 1), c.between);
        if (c.foreign) {
            EXPECT_EQ(term.at(3, 11).glyph, U'q');
        }
    }
}

TEST_F(RendererTest, ScrollOfTheModelIsFollowedByATerminalScroll) {
    fill_window();
    screen.set_cell(25, 5, Cell{'Z', 0x0E});
    frame();
    screen.set_position(24, 81);
    screen.set_attr(make_attr(7, 1));
    screen.print_line("");
    screen.print_text("new");
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos);
    EXPECT_LT(out.size(), 120u) << "a repaint instead of a scroll";
    EXPECT_EQ(mismatch(screen, term), "");
    EXPECT_EQ(term.at(25, 5).glyph, U'Z');
}

TEST_F(RendererTest, SeveralScrollsInOneFrame) {
    fill_window();
    frame();
    screen.set_position(24, 81);
    for (int i = 0; i < 3; ++i) screen.print_line("");
    std::string out = frame();
    EXPECT_LT(out.size(), 120u);
    EXPECT_EQ(mismatch(screen, term), "");
}

TEST_F(RendererTest, ColoursAndGlyphs) {
    screen.set_attr(make_attr(30, 0));  // blinking yellow
    screen.print_text("Y");
    screen.set_attr(make_attr(15, 9));  // bright white on blue
    screen.print_text("\xC4\xB3");
    screen.set_attr(make_attr(4, 0));
    screen.print_text("r");
    std::string out = frame();
    EXPECT_NE(out.find("\xE2\x94\x80\xE2\x94\x82"), std::string::npos);  // U+2500, U+2502
    EXPECT_EQ(mismatch(screen, term), "");
}

// A colour change sends what changes; turning brightness or blinking off starts from a
// reset, which sets the background again.
TEST(RendererColours, AChangeSendsOnlyWhatChanges) {
    struct Case {
        std::uint8_t from, to;
        const char* sgr;
    };
    const Case cases[] = {
        {0x07, 0x07, ""},               // the colours the clear left
        {0x07, 0x03, "\x1b[36m"},       // foreground only
        {0x02, 0x0E, "\x1b[93m"},       // to bright
        {0x0E, 0x0F, "\x1b[97m"},       // bright to bright
        {0x0E, 0x02, "\x1b[0;32;40m"},  // bright to dim: the Linux console needs the reset
        {0x02, 0x82, "\x1b[5m"},        // blinking on
        {0x82, 0x02, "\x1b[0;32;40m"},  // blinking off
        {0x07, 0x17, "\x1b[44m"},       // background only
        {0x07, 0x9F, "\x1b[97;44;5m"},  // all of it
        {0x8E, 0x1F, "\x1b[0;97;44m"},  // blinking off and another background
    };
    for (const Case& c : cases) {
        for (bool bright_is_bold : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << int{c.from} << " to " << int{c.to} << " " << bright_is_bold);
            Screen screen;
            screen.set_cell(5, 10, Cell{'a', c.from});
            screen.set_cell(5, 11, Cell{'b', c.to});
            Renderer renderer;
            std::string out;
            renderer.render(screen, CursorState{}, out);
            MiniTerminal term;
            term.bright_is_bold = bright_is_bold;
            term.feed(out);
            EXPECT_EQ(mismatch(screen, term), "");
            std::size_t a = out.find('a');
            ASSERT_NE(a, std::string::npos);
            EXPECT_EQ(out.substr(a + 1, out.find('b', a) - a - 1), c.sgr);
        }
    }
}

TEST_F(RendererTest, ClearInAnotherBackground) {
    fill_window();
    frame();
    screen.set_attr(make_attr(7, 1));
    screen.clear();
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(cell_data(out), "");
    EXPECT_EQ(mismatch(screen, term), "");
    EXPECT_EQ(term.at(25, 80).bg, 4);
}

TEST_F(RendererTest, CellsInColumn80DoNotRelyOnTheWrap) {
    frame();
    screen.set_cell(3, 80, Cell{'a', 0x07});
    screen.set_cell(4, 1, Cell{'b', 0x07});
    screen.set_cell(25, 80, Cell{'c', 0x07});
    frame();
    EXPECT_EQ(mismatch(screen, term), "");
    screen.set_cell(25, 79, Cell{'d', 0x07});
    frame();
    EXPECT_EQ(mismatch(screen, term), "");
}

TEST_F(RendererTest, Cursor) {
    cursor.visible = true;
    cursor.row = 19;
    cursor.col = 40;
    cursor.shape = CursorState::Shape::kHalfBlock;
    frame();
    EXPECT_TRUE(term.cursor_visible);
    EXPECT_EQ(term.row(), 19);
    EXPECT_EQ(term.col(), 40);
    EXPECT_EQ(term.cursor_shape, 2);
    // The pending wrap shows on column 80.
    cursor.col = 81;
    cursor.shape = CursorState::Shape::kUnderline;
    frame();
    EXPECT_EQ(term.col(), 80);
    EXPECT_EQ(term.cursor_shape, 4);
    cursor.visible = false;
    screen.print_text("x");
    frame();
    EXPECT_FALSE(term.cursor_visible);
}

// While a line is edited the cursor stays shown: a character typed at the cursor is just
// that character, and edits on the cursor's row send no hiding and showing around them.
// Painting elsewhere hides the cursor while it paints.
TEST_F(RendererTest, EditsOnTheCursorsRowKeepItShown) {
    screen.set_position(19, 38);
    screen.print_text("? ");
    cursor.visible = true;
    cursor.row = 19;
    cursor.col = 40;
    frame();
    ASSERT_TRUE(term.cursor_visible);
    struct Step {
        const char* name;
        std::function<void()> change;
        int cursor_col;
        const char* bytes;  // nullptr: the cursor is hidden and shown around the painting
    };
    const Step steps[] = {
        {"a character typed", [&] { screen.print_char('x'); }, 41, "x"},
        {"two more at once", [&] { screen.print_text("yz"); }, 43, "yz"},
        {"the last rubbed out",
         [&] {
             screen.set_cell(19, 42, Cell{' ', 0x07});
         },
         42, "\x1b[D \x1b[D"},
        {"the cursor moved back", [] {}, 40, "\x1b[2D"},
        {"a character put before the others",
         [&] {
             screen.set_cell(19, 40, Cell{'w', 0x07});
         },
         41, "w"},
        {"the line cleared",
         [&] {
             for (int col = 40; col <= 43; ++col) screen.set_cell(19, col, Cell{' ', 0x07});
         },
         40, "\x1b[D  \x1b[2D"},
        {"a cell of another row",
         [&] {
             screen.set_cell(5, 5, Cell{'#', 0x07});
         },
         40, nullptr},
        {"cells of the cursor's row and another",
         [&] {
             screen.set_cell(19, 40, Cell{'q', 0x07});
             screen.set_cell(20, 40, Cell{'r', 0x07});
         },
         40, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        cursor.col = step.cursor_col;
        std::string out = frame();
        if (step.bytes != nullptr) {
            EXPECT_EQ(out, step.bytes);
        } else {
            EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << testing::PrintToString(out);
            EXPECT_EQ(out.find("\x1b[?25l", 1), std::string::npos);
            EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
        }
        EXPECT_EQ(mismatch(screen, term), "");
        EXPECT_TRUE(term.cursor_visible);
        EXPECT_EQ(term.row(), 19);
        EXPECT_EQ(term.col(), step.cursor_col);
    }
}

TEST_F(RendererTest, ForeignCellsAreLeftAloneUntilWritten) {
    fill_window();
    frame();
    // A child draws over the screen; the system then forgets what the terminal shows.
    term.feed("\x1b[0m\x1b[2J\x1b[1;1Hchild output\x1b[2;1Hmore");
    screen.mark_foreign();
    renderer.forget_cells();
    std::string out = frame();
    EXPECT_EQ(cell_data(out), "");
    EXPECT_EQ(term.at(1, 1).glyph, U'c');
    EXPECT_EQ(term.at(5, 1).glyph, U' ');

    screen.set_position(3, 1);
    screen.print_text("ok");
    out = frame();
    EXPECT_EQ(cell_data(out), "ok");
    EXPECT_EQ(term.at(1, 1).glyph, U'c');
    EXPECT_EQ(mismatch(screen, term), "");

    // A clear makes every cell the system's own again.
    screen.clear();
    frame();
    EXPECT_EQ(term.at(1, 1).glyph, U' ');
    EXPECT_EQ(mismatch(screen, term), "");
}

// What a child left moves up with the rows when the text window scrolls after it: the
// terminal must scroll, since the renderer cannot repaint cells it does not know.
TEST_F(RendererTest, ForeignCellsScrollWithTheWindowUnderAFullNewRow) {
    frame();
    for (int row = 1; row <= 24; ++row) {
        term.feed("\x1b[" + std::to_string(row) + ";1H" +
                  std::string(1, static_cast<char>('A' + row - 1)));
    }
    screen.mark_foreign();
    renderer.forget_cells();
    screen.set_position(24, 2);
    screen.new_line();
    screen.print_text(std::string(80, '='));  // a full new row 24
    frame();
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(term.at(row, 1).glyph, static_cast<char32_t>('A' + row)) << "row " << row;
    }
    EXPECT_EQ(mismatch(screen, term), "");
}

TEST_F(RendererTest, ForeignCellsScrollWithTheWindow) {
    frame();
    for (int row = 1; row <= 24; ++row) {
        term.feed("\x1b[" + std::to_string(row) + ";1H" +
                  std::string(1, static_cast<char>('A' + row - 1)));
    }
    screen.mark_foreign();
    renderer.forget_cells();
    screen.set_position(24, 2);
    screen.new_line();
    screen.print_text("short");
    frame();
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(term.at(row, 1).glyph, static_cast<char32_t>('A' + row)) << "row " << row;
    }
    EXPECT_EQ(mismatch(screen, term), "");
}

TEST_F(RendererTest, TooSmallTerminalShowsANoticeThenTheScreen) {
    screen.print_text("hello");
    renderer.set_size(20, 60);
    std::string out;
    renderer.render(screen, cursor, out);
    EXPECT_NE(out.find("80x24"), std::string::npos);
    EXPECT_EQ(out.find("hello"), std::string::npos);
    // Another size still too small: the notice is painted again with the new size.
    renderer.set_size(22, 75);
    out.clear();
    renderer.render(screen, cursor, out);
    EXPECT_NE(out.find("75x22"), std::string::npos);
    renderer.set_size(25, 80);
    frame();
    EXPECT_EQ(mismatch(screen, term), "");
}

// The glyphs of a row's first `cols` cells on the terminal.
std::string shown_row(const MiniTerminal& term, int row, int cols) {
    std::string text;
    for (int col = 1; col <= cols; ++col) {
        const char32_t glyph = term.at(row, col).glyph;
        text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
    }
    return text;
}

// On a terminal too small for the screen only the notice shows: the size it asks for and
// the one it has, then how to quit, each line centred, shorter texts where the long ones do
// not fit, never a line past the right edge.
TEST_F(RendererTest, NoticeAsksForTheSizeAndTellsHowToQuit) {
    struct Line {
        int row;
        int col;
        std::string text;
    };
    struct Case {
        int rows;
        int cols;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {20,
         70,
         {{10, 9, "Please make the terminal at least 80x24 (it is 70x20)"},
          {11, 27, "or press Q to quit"}}},
        {23,
         80,
         {{11, 14, "Please make the terminal at least 80x24 (it is 80x23)"},
          {12, 32, "or press Q to quit"}}},
        {24,
         79,
         {{12, 14, "Please make the terminal at least 80x24 (it is 79x24)"},
          {13, 31, "or press Q to quit"}}},
        {10, 40, {{5, 10, "At least 80x24, please"}, {6, 12, "or press Q to quit"}}},
        {3, 12, {{1, 1, "80x24 please"}, {2, 3, "Q quits"}}},
        {2, 3, {{1, 1, "80x"}, {2, 2, "Q"}}},
        {1, 6, {{1, 1, "80x24"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        screen = Screen();
        screen.print_text("hello");
        renderer = Renderer();
        term = MiniTerminal();
        renderer.set_size(c.rows, c.cols);
        frame();
        for (int row = 1; row <= c.rows; ++row) {
            std::string expected(static_cast<std::size_t>(c.cols), ' ');
            for (const Line& line : c.lines) {
                if (line.row == row) expected.replace(line.col - 1, line.text.size(), line.text);
            }
            EXPECT_EQ(shown_row(term, row, c.cols), expected) << "row " << row;
        }
        EXPECT_FALSE(term.cursor_visible);
    }
}

// A child drew over the notice (the terminal was too small all along): it is painted again,
// and at the end the terminal's own output goes on below it, not after its last word.
TEST_F(RendererTest, NoticeIsPaintedAgainAfterAChildAndTheEndGoesBelowIt) {
    renderer.set_size(20, 70);
    frame();
    ASSERT_EQ(shown_row(term, 11, 70).find("or press Q to quit"), 26u);
    term.feed("\x1b[2J\x1b[3;1Hchild output");
    screen.mark_foreign();
    renderer.forget_cells();
    frame();
    EXPECT_EQ(shown_row(term, 3, 70), std::string(70, ' '));
    EXPECT_EQ(shown_row(term, 10, 70).find("(it is 70x20)"), 48u);
    EXPECT_EQ(shown_row(term, 11, 70).find("or press Q to quit"), 26u);

    std::string out;
    renderer.finish(screen, out);
    term.feed(out);
    EXPECT_EQ(term.row(), 12);
    EXPECT_EQ(term.col(), 1);
    EXPECT_TRUE(term.cursor_visible);
}

// Whatever the model goes through, the terminal shows it after each frame: on a terminal
// with bright colours of their own and on one that draws them bold.
TEST_F(RendererTest, TerminalFollowsTheModelThroughRandomDrawing) {
    for (bool bright_is_bold : {false, true}) {
        SCOPED_TRACE(bright_is_bold ? "bright is bold" : "bright colours");
        screen = Screen();
        renderer = Renderer();
        term = MiniTerminal();
        term.bright_is_bold = bright_is_bold;
        std::mt19937 random(20261222);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const std::string glyphs = "abcXYZ 019.,-\xC4\xB3\xDA\xBF\xC0\xD9\x01\xFE\xFF\x00";
        for (int step = 0; step < 400; ++step) {
            int ops = 1 + pick(6);
            for (int op = 0; op < ops; ++op) {
                switch (pick(8)) {
                    case 0:
                    case 1:
                    case 2: {
                        std::string text;
                        int length = pick(4) == 0 ? 60 + pick(100) : pick(30);
                        for (int i = 0; i < length; ++i) {
                            text += glyphs[static_cast<std::size_t>(
                                pick(static_cast<int>(glyphs.size())))];
                        }
                        screen.print_text(text);
                        break;
                    }
                    case 3:
                        screen.print_line("");
                        break;
                    case 4:
                        screen.tab_to(pick(90));
                        break;
                    case 5:
                        screen.set_attr(make_attr(pick(32), pick(8)));
                        break;
                    case 6:
                        if (pick(10) == 0) screen.clear();
                        break;
                    case 7:
                        screen.set_position(1 + pick(24), 1 + pick(81));
                        break;
                }
            }
            cursor.visible = pick(2) == 0;
            cursor.row = screen.row();
            cursor.col = screen.col();
            frame();
            std::string where = mismatch(screen, term);
            ASSERT_EQ(where, "") << "after step " << step;
        }
    }
}

// The processor time of `frame`, run `reps` times: the fastest of five runs, which
// another process on the machine slows the least.
template <typename Frame>
std::chrono::nanoseconds fastest_of(int reps, Frame frame) {
    auto best = std::chrono::nanoseconds::max();
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) frame(i);
        best = std::min(best, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now() - start));
    }
    return best;
}

// A key echoed on a full screen, and the frame after it that changes nothing, cost a small
// part of painting that screen in full: the rows the model left alone are not looked at.
TEST(RendererCost, AnEchoOnAFullScreenCostsLittleBesideAFullPaint) {
    Screen screen;
    for (int row = 1; row <= Screen::kWindowRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            screen.set_cell(row, col,
                            Cell{static_cast<std::uint8_t>('A' + (row + col) % 26),
                                 static_cast<std::uint8_t>(1 + row % 15)});
        }
    }
    Renderer renderer;
    CursorState cursor{true, CursorState::Shape::kUnderline, 19, 40};
    std::string out;
    renderer.render(screen, cursor, out);
    const int reps = 2000;
    const auto echoes = fastest_of(reps, [&](int i) {
        screen.set_cell(19, 40, Cell{static_cast<std::uint8_t>(i % 2 ? ' ' : 'x'), 0x07});
        cursor.col = 40 + (i % 2 ? 0 : 1);
        out.clear();
        renderer.render(screen, cursor, out);  // the echo
        renderer.render(screen, cursor, out);  // and the frame before the wait for a key
    });
    const int full_reps = reps / 10;
    const auto full = fastest_of(full_reps, [&](int) {
        renderer.forget_terminal();
        out.clear();
        renderer.render(screen, cursor, out);
    });
    // Per frame: the echo and the frame after it against one full paint.
    const double ratio = (static_cast<double>(echoes.count()) / reps) /
                         (static_cast<double>(full.count()) / full_reps);
    EXPECT_LT(ratio, 0.25) << "an echo and the frame after it cost " << ratio << " of a full paint";
}

}  // namespace
}  // namespace jx
