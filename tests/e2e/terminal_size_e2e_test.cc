// End-to-end runs on terminals of other sizes than 80x25: an 80x24 terminal shows rows 1-24
// of every screen, through a launch and resizes, and never has row 25 addressed; a smaller
// one shows the notice, which drops every key but Q, and Q quits.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

using test::config_bytes;
using test::config_record;

// Prints more lines than the terminal has and leaves the cursor on its last row, after text.
constexpr char kLeaveScript[] =
    "#!/bin/sh\n"
    "i=1\n"
    "while [ $i -le 40 ]; do echo \"child line $i\"; i=$((i+1)); done\n"
    "printf 'left here'\n";

// Says it runs, then waits until the test lets it end.
constexpr char kWaitScript[] =
    "#!/bin/sh\n"
    "echo running\n"
    "while [ ! -e go ]; do sleep 0.02; done\n";

// The first `rows` rows of a screen.
std::vector<ScreenCell> top_rows(const std::vector<ScreenCell>& screen, int rows) {
    return {screen.begin(), screen.begin() + rows * 80};
}

// A screen as it shows: the title screen or the main menu, and its cursor.
struct Shown {
    std::vector<ScreenCell> cells;
    ScreenCursor cursor;
};

class TerminalSize : public ::testing::Test {
  protected:
    TerminalSize() {
        std::filesystem::create_directory(dir.path() + "/prog");
        for (const auto& [name, text] :
             {std::pair{"leave.sh", kLeaveScript}, {"wait.sh", kWaitScript}}) {
            dir.write_file(std::string("prog/") + name, text);
            std::filesystem::permissions(dir.path() + "/prog/" + name,
                                         std::filesystem::perms::owner_all);
        }
        ConfigRecord record = config_record(
            {.user_name = "ANN", .home_drive = "C", .home_dir = dir.path(), .root_dir = "\\"});
        record.slot(3) = {.directory = dir.path() + "/prog", .program = "leave.sh"};
        record.slot(6) = {.directory = dir.path() + "/prog", .program = "wait.sh"};
        record.slot(7) = {.directory = "\\", .program = "edit"};
        config = config_bytes(record);
        dir.write_file("JXLIST.CFG", config);
    }

    void start(int rows, int cols) {
        SessionOptions options;
        options.working_dir = dir.path();
        options.rows = rows;
        options.cols = cols;
        options.stderr_path = err_dir.path() + "/stderr";
        session = std::make_unique<PtySession>(options);
    }

    bool cursor_at(int row, int col) const {
        ScreenCursor c = session->cursor();
        return c.visible && c.row == row && c.col == col;
    }
    bool title_shown() const {
        return session->text(23, 32, 17) == "Enter to continue" &&
               session->text(24, 30, 2) == "? " && cursor_at(24, 32);
    }
    bool menu_shown() const {
        return session->text(3, 33, 15) == "JX List Program" && session->text(19, 38, 2) == "? " &&
               cursor_at(19, 40);
    }
    Shown shown() const { return {session->snapshot(), session->cursor()}; }

    // The title screen and the main menu as an 80x25 terminal shows them.
    void take_references() {
        start(25, 80);
        ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
        title = shown();
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
        menu = shown();
        session.reset();
    }

    // The terminal shows the first `rows` rows of `reference`, and its cursor.
    bool shows(const Shown& reference, int rows) const {
        ScreenCursor c = session->cursor();
        return screens_look_same(session->snapshot(), top_rows(reference.cells, rows)) &&
               c.row == reference.cursor.row && c.col == reference.cursor.col &&
               c.visible == reference.cursor.visible;
    }

    bool notice_shown(const std::string& size) const {
        for (int row = 1; row <= session->rows(); ++row) {
            if (session->row_text(row).find("(it is " + size + ")") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string dump() const { return session->screen_text(); }

    TempDir dir;
    TempDir err_dir;
    std::string config;
    Shown title;
    Shown menu;
    std::unique_ptr<PtySession> session;
};

TEST_F(TerminalSize, TitleAndMenuOn80x24AreRows1To24OfThoseOn80x25) {
    ASSERT_NO_FATAL_FAILURE(take_references());
    start(24, 80);
    ASSERT_TRUE(session->wait_until([&] { return shows(title, 24); })) << dump();
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] { return shows(menu, 24); })) << dump();
    // Keys act as on any terminal: an unknown selection is echoed and the menu drawn again.
    session->send("x");
    ASSERT_TRUE(session->wait_for_text(19, 40, "x")) << dump();
    session->send("\r");
    EXPECT_TRUE(session->wait_until([&] { return shows(menu, 24); })) << dump();
    EXPECT_EQ(addresses_row(session->output(), 25), "");
}

// A program that fills the terminal and leaves the cursor on its last row, after text: the
// title screen comes back whole, then the menu.
TEST_F(TerminalSize, LaunchOn80x24AndBackAfterAChildLeftTheCursorOnTheLastRow) {
    ASSERT_NO_FATAL_FAILURE(take_references());
    start(24, 80);
    ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
    const std::size_t before_child = session->output().size();
    session->send("3\r");
    ASSERT_TRUE(session->wait_until([&] { return shows(title, 24); })) << dump();
    EXPECT_NE(session->output().find("child line 40", before_child), std::string::npos);
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] { return shows(menu, 24); })) << dump();
    EXPECT_EQ(addresses_row(session->output(), 25), "");
}

// 80x25 to 80x24 and back, and through a size too small for the notice and back to 80x24:
// every change of size repaints the menu in full, and keys act on 80x24.
TEST_F(TerminalSize, ResizesBetween80x25And80x24RepaintTheMenu) {
    ASSERT_NO_FATAL_FAILURE(take_references());
    start(25, 80);
    ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] { return shows(menu, 25); })) << dump();

    const std::size_t at_80x24 = session->output().size();
    session->resize(24, 80);
    ASSERT_TRUE(session->wait_until([&] { return shows(menu, 24); })) << dump();
    session->send("x");
    ASSERT_TRUE(session->wait_for_text(19, 40, "x")) << dump();
    session->send("\x7f");
    ASSERT_TRUE(session->wait_until([&] { return shows(menu, 24); })) << dump();

    session->resize(20, 70);
    ASSERT_TRUE(session->wait_until([&] { return notice_shown("70x20"); })) << dump();
    session->resize(24, 80);
    ASSERT_TRUE(session->wait_until([&] { return shows(menu, 24); })) << dump();
    EXPECT_EQ(addresses_row(session->output().substr(at_80x24), 25), "");

    session->resize(25, 80);
    EXPECT_TRUE(session->wait_until([&] { return shows(menu, 25); })) << dump();
}

// The notice at 70x20, over the title screen: other keys are dropped (Enter, T, Alt+Q),
// Q or q ends the program as Q at the menu does, with the terminal as it was found, the
// shell's prompt below the notice, nothing on standard error and the file untouched.
class NoticeQuitKey : public TerminalSize, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoticeQuitKey, EndsTheProgramWithExitCodeOneAndTheTerminalRestored) {
    start(20, 70);
    ASSERT_TRUE(session->wait_until([&] { return notice_shown("70x20"); })) << dump();
    for (int row = 1; row <= 20; ++row) {
        std::string expected(70, ' ');
        if (row == 10) {
            expected.replace(8, 53, "Please make the terminal at least 80x24 (it is 70x20)");
        } else if (row == 11) {
            expected.replace(26, 18, "or press Q to quit");
        }
        EXPECT_EQ(session->row_text(row), expected) << row;
    }
    EXPECT_FALSE(session->cursor().visible);

    session->send("\r");
    session->send("T\r");
    session->send("\x1bq");  // Alt+Q
    EXPECT_FALSE(session->wait_exit(300).ended) << "only Q quits";
    EXPECT_TRUE(notice_shown("70x20")) << dump();

    session->send(GetParam());
    ExitStatus status = session->wait_exit();
    ASSERT_TRUE(status.ended) << dump();
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 1);

    struct termios now = session->current_mode();
    const struct termios& before = session->initial_mode();
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_cflag, before.c_cflag);
    EXPECT_TRUE(session->cursor().visible);
    EXPECT_EQ(session->cursor().shape, 1);  // a block, as the terminal's own
    EXPECT_EQ(session->pen_colours(), std::make_pair(-1, -1));
    EXPECT_EQ(session->cursor().row, 12);
    EXPECT_EQ(session->cursor().col, 1);
    EXPECT_EQ(session->text(11, 27, 18), "or press Q to quit");

    EXPECT_EQ(err_dir.read_file("stderr"), "");
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"JXLIST.CFG", "prog"}));
}

INSTANTIATE_TEST_SUITE_P(UpperOrLower, NoticeQuitKey, ::testing::Values("Q", "q"),
                         [](const auto& param_info) {
                             return std::string(param_info.param[0] == 'Q' ? "Upper" : "Lower");
                         });

// A q typed while a program ran, and the terminal shrank under it, was typed for the program,
// not at the notice: it is dropped when the notice shows afterwards, and only a Q typed then
// quits.
TEST_F(TerminalSize, AQTypedWhileAChildRanDoesNotQuitAtTheNotice) {
    start(24, 80);
    ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
    session->send("6\r");
    ASSERT_TRUE(session->wait_until([&] {
        for (int row = 1; row <= 24; ++row) {
            if (session->text(row, 1, 7) == "running") return true;
        }
        return false;
    })) << dump();
    session->resize(20, 70);
    session->send("q");
    ASSERT_TRUE(session->wait_quiet(100));
    dir.write_file("prog/go", "");
    ASSERT_TRUE(session->wait_until([&] { return notice_shown("70x20"); })) << dump();
    EXPECT_FALSE(session->wait_exit(300).ended) << "the q typed for the program quit";

    session->send("Q");
    ExitStatus status = session->wait_exit();
    ASSERT_TRUE(status.ended) << dump();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(err_dir.read_file("stderr"), "");
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config);
}

}  // namespace
}  // namespace jx::e2e
