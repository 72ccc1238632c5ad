// End-to-end runs of the program in a pseudo-terminal: the title screen, the main menu, the
// break, signals, a terminal that is too small, and standard input that is not a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

using test::config_bytes;

// libvterm colour indexes of the PC colours the screens use.
const int kGreen = vterm_index_of_pc_colour(2);
const int kCyan = vterm_index_of_pc_colour(3);
const int kMagenta = vterm_index_of_pc_colour(5);
const int kWhite = vterm_index_of_pc_colour(7);
const int kLightRed = vterm_index_of_pc_colour(12);
const int kYellow = vterm_index_of_pc_colour(14);
constexpr int kUnderline = 2;
constexpr int kBlock = 1;

TEST(PcColourMapping, FollowsTheAnsiOrder) {
    // PC order black, blue, green, cyan, red, magenta, brown, white; ANSI swaps blue/red
    // and cyan/yellow.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(vterm_index_of_pc_colour(pc), expected[pc]) << pc;
}

// `text` (UTF-8) after `blanks` blanks, padded with blanks to a whole row of 80 cells.
std::string row_of(int blanks, const std::string& text) {
    std::string row = std::string(blanks, ' ') + text;
    int cells = 0;
    for (unsigned char c : row) cells += (c & 0xC0) != 0x80;
    return row + std::string(80 - cells, ' ');
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kTopEdge = "┌" + repeat("─", 25) + "┐";
const std::string kBottomEdge = "└" + repeat("─", 25) + "┘";

class ProgramRun : public ::testing::Test {
  protected:
    void write_config(const std::vector<std::string>& programs) {
        dir.write_file("JXLIST.CFG", config_bytes(session_config(dir.path(), programs)));
    }

    PtySession& start() {
        SessionOptions options;
        options.working_dir = dir.path();
        session = std::make_unique<PtySession>(options);
        return *session;
    }

    bool cursor_at(int row, int col) const {
        ScreenCursor c = session->cursor();
        return c.visible && c.row == row && c.col == col;
    }

    void start_at_title() {
        start();
        ASSERT_TRUE(session->wait_until([&] {
            return session->text(24, 30, 2) == "? " && cursor_at(24, 32);
        })) << session->output();
    }

    void start_at_menu() {
        ASSERT_NO_FATAL_FAILURE(start_at_title());
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << screen_dump();
    }

    bool menu_shown() const {
        return session->text(3, 33, 15) == "JX List Program" && session->text(19, 38, 2) == "? " &&
               cursor_at(19, 40);
    }

    // Every non-blank cell of `length` cells from (`row`, `col`) is drawn in `colour`.
    void expect_colour(int row, int col, int length, int colour) const {
        for (int c = col; c < col + length; ++c) {
            ScreenCell cell = session->cell(row, c);
            if (cell.text != " ") {
                EXPECT_EQ(cell.fg, colour) << "row " << row << " col " << c;
            }
        }
    }

    // The screen on an explicit black background, nothing bold or blinking.
    void expect_plain_black_background() const {
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                ScreenCell cell = session->cell(row, col);
                ASSERT_EQ(cell.bg, 0) << "row " << row << " col " << col;
                ASSERT_FALSE(cell.bold || cell.blink) << "row " << row << " col " << col;
            }
        }
    }

    // The terminal is as it was before the program started: its mode, the cursor shown as a
    // block, the colours reset.
    void expect_terminal_restored() const {
        struct termios now = session->current_mode();
        const struct termios& before = session->initial_mode();
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_EQ(now.c_oflag, before.c_oflag);
        EXPECT_TRUE(now.c_lflag & ICANON);
        EXPECT_TRUE(now.c_lflag & ECHO);
        EXPECT_TRUE(now.c_lflag & ISIG);
        EXPECT_TRUE(session->cursor().visible);
        EXPECT_EQ(session->cursor().shape, kBlock);
        EXPECT_EQ(session->pen_colours(), std::make_pair(-1, -1));
    }

    std::string screen_dump() const { return session->screen_text(); }

    TempDir dir;
    std::unique_ptr<PtySession> session;
};

TEST_F(ProgramRun, TitleScreenAsDrawn) {
    ASSERT_NO_FATAL_FAILURE(start_at_title());
    const std::vector<std::pair<int, std::string>> fixed_rows = {
        {4, row_of(27, kTopEdge)},
        {5, row_of(27, "│         JX LIST         │")},
        {6, row_of(27, "│    A DOS Menu Program   │")},
        {7, row_of(27, "│           2.5           │")},
        {8, row_of(27, kBottomEdge)},
        {23, row_of(30, " Enter to continue ")},
        {24, row_of(29, "? ")},
    };
    for (const auto& [row, text] : fixed_rows) EXPECT_EQ(session->row_text(row), text) << row;
    for (int row : {1, 2, 3, 11, 12, 14, 16, 17, 18, 19, 20, 21, 22, 25}) {
        EXPECT_EQ(session->row_text(row), row_of(0, "")) << row;
    }
    // The credit, notice and maker lines start at their tab columns.
    for (auto [row, col] : {std::pair{9, 29}, {10, 32}, {13, 35}, {15, 35}}) {
        EXPECT_EQ(session->text(row, 1, col - 1), std::string(col - 1, ' ')) << row;
        EXPECT_NE(session->cell(row, col).text, " ") << row;
    }

    for (int row = 4; row <= 8; ++row) expect_colour(row, 28, 27, kCyan);
    expect_colour(9, 29, 52, kMagenta);
    expect_colour(10, 32, 49, kMagenta);
    expect_colour(13, 35, 46, kLightRed);
    expect_colour(15, 35, 46, kGreen);
    expect_colour(23, 31, 19, kGreen);
    expect_colour(24, 30, 2, kGreen);
    expect_plain_black_background();

    EXPECT_EQ(session->cursor().shape, kUnderline);
}

TEST_F(ProgramRun, EnterLeadsToTheMainMenu) {
    write_config({"edit", "Mail", "calc.exe", "", "x", "Long Name Here", "g", "h", "i", "wp",
                  "games", "last"});
    ASSERT_NO_FATAL_FAILURE(start_at_menu());

    EXPECT_EQ(session->row_text(1), row_of(26, kTopEdge));
    EXPECT_EQ(session->row_text(2), row_of(26, "│                         │"));
    EXPECT_EQ(session->row_text(3), row_of(26, "│     JX List Program     │"));
    EXPECT_EQ(session->row_text(4), row_of(26, "│           2.5           │"));
    EXPECT_EQ(session->row_text(5), row_of(26, kBottomEdge));
    // Names folded to upper case, left ones from column 33, right ones from column 55.
    const std::string slot_rows[6] = {
        place({{27, "1.->  EDIT"}, {49, "2.->  MAIL"}}),
        place({{27, "3.->  CALC.EXE"}, {49, "4.->  "}}),
        place({{27, "5.->  X"}, {49, "6.->  LONG NAME HERE"}}),
        place({{27, "7.->  G"}, {49, "8.->  H"}}),
        place({{27, "9.->  I"}, {48, "10.->  WP"}}),
        place({{26, "11.->  GAMES"}, {48, "12.->  LAST"}}),
    };
    for (int i = 0; i < 6; ++i) EXPECT_EQ(session->row_text(10 + i), slot_rows[i]) << 10 + i;
    for (int row : {6, 7, 8, 9, 16, 20, 21, 22, 23, 24, 25}) {
        EXPECT_EQ(session->row_text(row), row_of(0, "")) << row;
    }
    EXPECT_EQ(session->row_text(17), row_of(28, "(Q)uit  (A)dd  (C)hange "));
    EXPECT_EQ(session->row_text(18), row_of(32, "Your Selection "));
    EXPECT_EQ(session->row_text(19), row_of(37, "? "));

    for (int row = 1; row <= 5; ++row) expect_colour(row, 27, 27, kGreen);
    for (int row = 10; row <= 15; ++row) expect_colour(row, 26, 55, kCyan);
    expect_colour(17, 29, 7, kYellow);
    expect_colour(17, 36, 7, kGreen);
    expect_colour(17, 43, 10, kWhite);
    expect_colour(18, 33, 15, kCyan);
    expect_colour(19, 38, 2, kCyan);
    expect_plain_black_background();
    EXPECT_EQ(session->cursor().shape, kUnderline);
}

TEST_F(ProgramRun, UnknownSelectionRedrawsTheMenuSendingOnlyTheChange) {
    write_config({"edit", "mail"});
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    const std::vector<ScreenCell> menu = session->snapshot();
    const std::uint64_t first_paint = session->bytes_received();

    session->send("x");
    ASSERT_TRUE(session->wait_until([&] { return session->text(19, 40, 1) == "x"; }));
    const std::uint64_t before = session->bytes_received();
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] {
        return session->cell(19, 40).text == " " && cursor_at(19, 40);
    })) << screen_dump();
    EXPECT_TRUE(screens_look_same(session->snapshot(), menu)) << screen_dump();
    // Only the typed "x" differs from what the terminal shows: a few bytes, not a repaint.
    EXPECT_LT(session->bytes_received() - before, 200u) << "first paint " << first_paint;
}

TEST_F(ProgramRun, CtrlCAtThePromptBreaksAndEndsWithCodeZero) {
    write_config({"edit"});
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    // "ab", the cursor back on "b", Ctrl+C, and two keys typed ahead that the break drops.
    session->send("ab\x1b[D\x03zz");
    ASSERT_TRUE(session->wait_for_text(19, 40, "ab*Break*")) << screen_dump();
    ASSERT_TRUE(session->wait_for_text(20, 1, "Press any key to return to system"))
        << screen_dump();
    EXPECT_FALSE(session->wait_exit(300).ended) << "the keys typed ahead must not end the wait";

    session->send("k");
    ExitStatus status = session->wait_exit();
    ASSERT_TRUE(status.ended);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    expect_terminal_restored();
    // The normal screen is kept: the menu and the message stay visible, the cursor below.
    EXPECT_EQ(session->text(3, 33, 15), "JX List Program");
    EXPECT_EQ(session->text(20, 1, 33), "Press any key to return to system");
    EXPECT_EQ(session->cursor().row, 21);
    EXPECT_EQ(session->cursor().col, 1);
}

TEST_F(ProgramRun, SigtermEndsItWithTheTerminalRestored) {
    write_config({"edit"});
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    session->send_signal(SIGTERM);
    ExitStatus status = session->wait_exit();
    ASSERT_TRUE(status.ended);
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    expect_terminal_restored();
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config_bytes(session_config(dir.path(), {"edit"})));
}

TEST_F(ProgramRun, TooSmallTerminalShowsANoticeAndGrowingBackRepaintsAll) {
    write_config({"edit", "mail", "", "", "", "a name past column sixty"});
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    const std::vector<ScreenCell> menu = session->snapshot();

    session->resize(20, 60);
    auto notice_row = [&] {
        for (int row = 1; row <= 20; ++row) {
            std::string text = session->row_text(row);
            if (text.find("80x24") != std::string::npos && text.find("60x20") != std::string::npos)
                return row;
        }
        return 0;
    };
    ASSERT_TRUE(session->wait_until([&] { return notice_row() != 0; })) << screen_dump();
    // Centred: the size asked for and the one there is, then how to quit; nothing else.
    for (int row = 1; row <= 20; ++row) {
        std::string expected(60, ' ');
        if (row == 10) {
            expected.replace(3, 53, "Please make the terminal at least 80x24 (it is 60x20)");
        } else if (row == 11) {
            expected.replace(21, 18, "or press Q to quit");
        }
        EXPECT_EQ(session->row_text(row), expected) << row;
    }

    session->resize(25, 80);
    EXPECT_TRUE(session->wait_until([&] {
        return screens_look_same(session->snapshot(), menu) && menu_shown();
    })) << screen_dump();
}

// Keys typed while the notice hides the screens act on none of them: Enter, then T and
// Enter, typed at 60x20 over the hidden title screen leave it on screen once the window has
// grown, where it takes keys as usual.
TEST_F(ProgramRun, KeysTypedWhileTheNoticeShowsAreDropped) {
    write_config({"edit"});
    SessionOptions options;
    options.working_dir = dir.path();
    options.rows = 20;
    options.cols = 60;
    session = std::make_unique<PtySession>(options);
    auto notice_of = [&](const std::string& size) {
        return [this, size] {
            for (int row = 1; row <= session->rows(); ++row) {
                std::string text = session->row_text(row);
                if (text.find("80x24") != std::string::npos && text.find(size) != std::string::npos)
                    return true;
            }
            return false;
        };
    };
    ASSERT_TRUE(session->wait_until(notice_of("60x20"))) << screen_dump();

    session->send("\r");
    session->send("T\r");
    // The window grows in steps, as when it is dragged larger; each step shows the notice
    // again, and by then the keys have been read.
    for (int rows : {21, 22}) {
        session->resize(rows, 60);
        ASSERT_TRUE(session->wait_until(notice_of("60x" + std::to_string(rows)))) << screen_dump();
    }
    session->resize(25, 80);

    ASSERT_TRUE(session->wait_until([&] {
        return session->text(23, 32, 17) == "Enter to continue" &&
               session->text(24, 30, 2) == "? " && cursor_at(24, 32);
    })) << screen_dump();
    session->send("\r");
    EXPECT_TRUE(session->wait_until([&] { return menu_shown(); })) << screen_dump();
}

TEST_F(ProgramRun, ControlBytesInAProgramNameShowAsGlyphs) {
    // ESC [ 3 1 M (the name is shown upper-cased) would delete lines if it reached the terminal
    // raw, BS would step back and DEL could erase.
    write_config(
        {"a\x1b[31mb\x08"
         "c\x7f"});
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    EXPECT_EQ(session->row_text(10), place({{27, "1.->  A←[31MB◘C⌂"}, {49, "2.->  "}}));
    expect_colour(10, 27, 54, kCyan);
    EXPECT_EQ(session->output().find("\x1b[31M"), std::string::npos);
    EXPECT_EQ(session->output().find('\x08'), std::string::npos);
    EXPECT_EQ(session->output().find('\x7f'), std::string::npos);
}

struct NotATerminalCase {
    const char* name;
    bool stdin_is_terminal;
    bool stdout_is_terminal;
};

class NotATerminal : public ::testing::TestWithParam<NotATerminalCase> {};

TEST_P(NotATerminal, SaysSoAndExitsWithCodeOneTouchingNothing) {
    TempDir dir;
    const std::string config = config_bytes(session_config(dir.path(), {"edit"}));
    dir.write_file("JXLIST.CFG", config);
    SessionOptions options;
    options.working_dir = dir.path();
    PlainRun run =
        run_without_terminal(options, GetParam().stdin_is_terminal, GetParam().stdout_is_terminal);
    ASSERT_TRUE(run.status.ended);
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.err, "jxlist: standard input and output must be a terminal\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.mode_unchanged);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"JXLIST.CFG"});
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config);
}

INSTANTIATE_TEST_SUITE_P(Ends, NotATerminal,
                         ::testing::Values(NotATerminalCase{"StdinAPipe", false, true},
                                           NotATerminalCase{"StdoutAPipe", true, false},
                                           NotATerminalCase{"BothPipes", false, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace jx::e2e
