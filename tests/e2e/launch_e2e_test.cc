// End to end: real programs started from the menu's slots (their arguments as the file has
// them, the line under one that fails), the title screen after slots 3 to 5, a locked start
// without a file, the clock screen, and the good-bye.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

namespace jx::e2e {
namespace {

using test::config_bytes;
using test::config_record;

// A script that records where it ran, with which arguments, and in which terminal mode.
constexpr char kMarkScript[] =
    "#!/bin/sh\n"
    "printf '%s|%s|%s\\n' \"$(pwd -P)\" \"$*\" \"$JX_MARK\" > marker\n"
    "stty -a > mode\n"
    "echo done\n";

// Does `stty -a` output list `setting` (and not "-setting")?
bool has_setting(const std::string& stty, const std::string& setting) {
    std::istringstream words(stty);
    std::string word;
    while (words >> word) {
        if (word == setting) return true;
    }
    return false;
}

class LaunchRun : public ::testing::Test {
  protected:
    LaunchRun() {
        std::filesystem::create_directory(dir.path() + "/prog");
        dir.write_file("prog/mark.sh", kMarkScript);
        std::filesystem::permissions(dir.path() + "/prog/mark.sh",
                                     std::filesystem::perms::owner_all);
    }

    // The configuration: home drive C, the home directory `dir`, slot k given its program
    // and directory (host paths serve, "/" being a separator).
    void write_config(int slot, const std::string& program, const std::string& directory) {
        ConfigRecord record = config_record(
            {.user_name = "ANN", .home_drive = "C", .home_dir = dir.path(), .root_dir = "\\"});
        record.slot(slot) = {.directory = directory, .program = program};
        dir.write_file("JXLIST.CFG", config_bytes(record));
    }

    void start(const std::vector<std::string>& environment = {}) {
        SessionOptions options;
        options.working_dir = dir.path();
        options.environment = environment;
        session = std::make_unique<PtySession>(options);
    }

    bool title_shown() const {
        return session->text(23, 32, 17) == "Enter to continue" && session->text(24, 30, 2) == "? ";
    }
    bool menu_shown() const {
        return session->text(3, 33, 15) == "JX List Program" && session->text(19, 38, 2) == "? " &&
               session->cell(19, 40).text == " ";
    }

    void start_at_menu(const std::vector<std::string>& environment = {}) {
        start(environment);
        ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
    }

    std::string dump() const { return session->screen_text(); }

    std::string prog_dir() const { return std::filesystem::canonical(dir.path() + "/prog"); }

    TempDir dir;
    std::unique_ptr<PtySession> session;
};

TEST_F(LaunchRun, SlotRunsARealProgramInItsDirectoryAndTheMenuComesBack) {
    write_config(6, "Mark.sh One two", dir.path() + "/PROG");
    ASSERT_NO_FATAL_FAILURE(start_at_menu({"JX_MARK=from the environment"}));
    session->send("6\r");

    ASSERT_TRUE(session->wait_until([&] {
        return !dir.read_file("prog/mode").empty() && menu_shown();
    })) << dump();
    // Found as mark.sh without regard to case; the arguments keep the case the file has.
    EXPECT_EQ(dir.read_file("prog/marker"), prog_dir() + "|One two|from the environment\n");
    // The program had the terminal in the mode the system found it in.
    const std::string mode = dir.read_file("prog/mode");
    for (const char* flag : {"icanon", "echo", "isig"})
        EXPECT_TRUE(has_setting(mode, flag)) << mode;
}

// A program that fails leaves its message on the screen with a line under it until a key:
// a name the interpreter cannot find (status 127), and a script that fails with status 3.
TEST_F(LaunchRun, FailingProgramStaysOnTheScreenUntilAKey) {
    dir.write_file("prog/fail.sh", "#!/bin/sh\necho cannot go on\nexit 3\n");
    std::filesystem::permissions(dir.path() + "/prog/fail.sh", std::filesystem::perms::owner_all);
    struct Case {
        std::string program;
        std::string message;  // what the program says, on the row above the line
        std::string line;
    };
    const Case cases[] = {
        {"NoSuchProgram -x", "not found",
         "NoSuchProgram ended with exit status 127 - press any key"},
        {"FAIL.SH now", "cannot go on", "FAIL.SH ended with exit status 3 - press any key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        write_config(6, c.program, dir.path() + "/prog");
        ASSERT_NO_FATAL_FAILURE(start_at_menu());
        session->send("6\r");

        ASSERT_TRUE(session->wait_for_text(21, 1, c.line)) << dump();
        EXPECT_NE(session->row_text(20).find(c.message), std::string::npos) << dump();
        // In the menu's cyan, the colour in force when the program started.
        EXPECT_EQ(session->cell(21, 1).fg, vterm_index_of_pc_colour(3));
        EXPECT_FALSE(session->wait_until([&] { return menu_shown(); }, 300)) << "waits for a key";
        session->send("x");
        ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
        EXPECT_EQ(session->cell(19, 40).text, " ") << "the key was used up";
        session.reset();
    }
}

// The line under a failed program goes where the program left the cursor, which the terminal
// is asked for, not where the system last printed: here a program that moved it up the screen.
TEST_F(LaunchRun, FailureLineGoesWhereTheProgramLeftTheCursor) {
    dir.write_file("prog/moved.sh", "#!/bin/sh\nprintf '\\033[8;20Hmoved'\nexit 4\n");
    std::filesystem::permissions(dir.path() + "/prog/moved.sh", std::filesystem::perms::owner_all);
    write_config(6, "moved.sh", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    session->send("6\r");

    const std::string line = "moved.sh ended with exit status 4 - press any key";
    ASSERT_TRUE(session->wait_for_text(9, 1, line)) << dump();
    EXPECT_EQ(session->text(8, 20, 5), "moved") << dump();
    session->send("x");
    ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
}

// A program that succeeds returns at once; the manual's way to read its output first is a
// slot program that waits for Enter after it.
TEST_F(LaunchRun, SlotProgramThatWaitsKeepsItsOutputUntilEnter) {
    dir.write_file("prog/Listed.txt", "");
    write_config(6, "ls -1; read x", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    session->send("6\r");

    ASSERT_TRUE(session->wait_until([&] { return dump().find("Listed.txt") != std::string::npos; }))
        << dump();
    EXPECT_FALSE(session->wait_until([&] { return menu_shown(); }, 300)) << dump();
    session->send("\r");
    EXPECT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
    EXPECT_EQ(dump().find("press any key"), std::string::npos);
}

// Locked, a missing JXLIST.CFG is no reason for the setup wizard: the administrator
// prepares the file. The trap's line stays on the screen, standard error names the error
// and the file, the exit status is 1, and no file is made.
TEST_F(LaunchRun, LockedStartWithoutAFileEndsWithError53) {
    TempDir err_dir;
    SessionOptions options;
    options.working_dir = dir.path();
    options.arguments = {"--locked"};
    options.stderr_path = err_dir.path() + "/stderr";
    session = std::make_unique<PtySession>(options);
    ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
    session->send("\r");

    ExitStatus status = session->wait_exit();
    ASSERT_TRUE(status.ended);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(session->row_text(1).substr(0, 40), "File not found...Please check your setup")
        << dump();
    const std::string line = err_dir.read_file("stderr");
    EXPECT_EQ(line, "jxlist: error 53: File not found: " + dir.path() + "/JXLIST.CFG\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/JXLIST.CFG"));
}

TEST_F(LaunchRun, SlotFourLeadsBackToTheTitleScreen) {
    write_config(4, "mark.sh", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    session->send("4\r");

    ASSERT_TRUE(session->wait_until([&] { return title_shown(); })) << dump();
    EXPECT_EQ(dir.read_file("prog/marker"), prog_dir() + "||\n");
    session->send("\r");
    EXPECT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
}

TEST_F(LaunchRun, CommandLineGoesToTheInterpreterNamedByComspec) {
    if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash here";
    write_config(7, "echo $0 > out", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu({"COMSPEC=/bin/bash"}));
    session->send("7\r");

    // echo is found in PATH under its own name.
    ASSERT_TRUE(session->wait_until([&] {
        return !dir.read_file("prog/out").empty() && menu_shown();
    })) << dump();
    EXPECT_EQ(dir.read_file("prog/out"), "/bin/bash\n");
}

// Ctrl+S during slot 2's five-second wait ends it, and the trap's handler clears the screen
// before the program starts: the program writes from the top of a blank screen.
TEST_F(LaunchRun, CtrlSThatEndsSlotTwosWaitStartsTheProgramOnABlankScreen) {
    dir.write_file("prog/hold.sh", "#!/bin/sh\necho FIRST OUTPUT\nread line\n");
    std::filesystem::permissions(dir.path() + "/prog/hold.sh", std::filesystem::perms::owner_all);
    write_config(2, "hold.sh", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    auto blank_from = [&](int first_row) {
        for (int row = first_row; row <= session->rows(); ++row) {
            if (session->row_text(row) != std::string(80, ' ')) return false;
        }
        return true;
    };
    // The blank screen arms the trap; a key brings the menu back.
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] { return blank_from(1); })) << dump();
    session->send("x");
    ASSERT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
    session->send("2\r");
    // The line was taken (the cursor is hidden again) and the wait has begun.
    ASSERT_TRUE(session->wait_until([&] {
        return session->text(19, 38, 3) == "? 2" && !session->cursor().visible;
    })) << dump();

    session->send("\x13");

    ASSERT_TRUE(session->wait_for_text(1, 1, "FIRST OUTPUT")) << dump();
    EXPECT_TRUE(blank_from(2)) << dump();
    session->send("\r");  // the program ends
    EXPECT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
}

// The times the program has given up the processor to wait (it is single-threaded).
long voluntary_switches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
}

// The blank screen sleeps: while nothing comes in, the program is not woken at all. A resize
// and a Ctrl+S are acted on, and it sleeps again; a key brings the menu back.
TEST_F(LaunchRun, BlankScreenSleepsUntilAKey) {
    write_config(6, "mark.sh", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    auto blank = [&] {
        for (int row = 1; row <= session->rows(); ++row) {
            if (session->row_text(row) != std::string(session->cols(), ' ')) return false;
        }
        return true;
    };
    // Wake-ups over half a second in which nothing is sent to the program.
    auto wakeups_while_idle = [&] {
        session->wait_quiet(100);
        const long before = voluntary_switches(session->pid());
        EXPECT_GE(before, 0);
        session->wait_quiet(500);
        return voluntary_switches(session->pid()) - before;
    };
    session->send("\r");
    ASSERT_TRUE(session->wait_until(blank)) << dump();
    EXPECT_LE(wakeups_while_idle(), 2);

    session->resize(30, 100);
    session->send("\x13");
    EXPECT_LE(wakeups_while_idle(), 2);
    EXPECT_TRUE(blank()) << dump();

    session->send("x");
    EXPECT_TRUE(session->wait_until([&] { return menu_shown(); })) << dump();
}

TEST_F(LaunchRun, QuitShowsTheGoodByeAndEndsWithCodeOne) {
    write_config(6, "mark.sh", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    session->send("Q\r");

    ASSERT_TRUE(session->wait_for_text(10, 23, "Good-Bye. Thanks for using this program"))
        << dump();
    EXPECT_EQ(session->cell(10, 23).fg, vterm_index_of_pc_colour(10));
    session->send("x");  // ends the five seconds early
    ExitStatus status = session->wait_exit();
    ASSERT_TRUE(status.ended);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(session->row_text(10), std::string(80, ' '));
}

TEST_F(LaunchRun, ClockScreenShowsTheTimeUntilAKey) {
    write_config(6, "mark.sh", dir.path() + "/prog");
    ASSERT_NO_FATAL_FAILURE(start_at_menu());
    session->send("T\r");

    ASSERT_TRUE(session->wait_for_text(4, 24, "The current time is  ")) << dump();
    const std::string time = session->text(4, 45, 8);
    EXPECT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(session->cell(4, 45).fg, vterm_index_of_pc_colour(15));
    EXPECT_EQ(session->text(6, 25, 16), "Todays Date is  ");
    EXPECT_EQ(session->text(9, 30, 15), "ENTER TO RETURN");
    // Still there a second and a half later, drawn afresh.
    EXPECT_FALSE(session->wait_until([&] { return menu_shown(); }, 1500));
    EXPECT_TRUE(session->wait_for_text(9, 30, "ENTER TO RETURN", 1000)) << dump();

    session->send("k");
    EXPECT_TRUE(session->wait_until([&] { return menu_shown(); }, 1000)) << dump();
}

}  // namespace
}  // namespace jx::e2e
