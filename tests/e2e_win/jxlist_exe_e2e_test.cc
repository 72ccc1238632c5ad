// End to end under Wine: the Windows program, jxlist.exe, started by `wine` in a
// pseudo-terminal and read back by libvterm, beside the Linux program of the same tree. The
// home directory is on drive Z, which Wine maps to the Linux root, so that the test's
// temporary directory is the same place for both. Wine draws the console itself (it moves
// the cursor and clears line ends its own way), so the screens are compared as libvterm
// shows them, never as bytes. One Wine prefix serves the whole run (WINEPREFIX, else
// `wineprefix` in the build folder, made when missing) with its wineserver kept running.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

#ifndef JX_WIN_EXE
#error "JX_WIN_EXE must name jxlist.exe"
#endif
#ifndef JX_WINE
#error "JX_WINE must name the wine program"
#endif
#ifndef JX_WIN_PREFIX
#error "JX_WIN_PREFIX must name the default Wine prefix"
#endif

namespace jx::e2e {
namespace {

using test::config_bytes;
using test::config_record;

// Runs `wine`'s companion `program` (wineboot, wineserver) with `args` in the prefix; its
// exit status, -1 when it could not be run.
int run_wine_tool(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setenv("WINEPREFIX", wine_prefix(JX_WIN_PREFIX).c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        std::vector<std::string> strings = {program};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The prefix made once for the run and a wineserver kept for it, ended at the end.
class WinePrefix : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!std::filesystem::exists(wine_prefix(JX_WIN_PREFIX) + "/system.reg")) {
            ASSERT_EQ(run_wine_tool(JX_WINE, {"wineboot", "-i"}), 0) << "wineboot failed";
        }
        // Kept running between the sessions; one already running for the prefix (the
        // tool's status 2) serves as well and is left as it is.
        m_started_server = run_wine_tool("wineserver", {"-p"}) == 0;
    }
    void TearDown() override {
        if (m_started_server) run_wine_tool("wineserver", {"-k"});
    }

  private:
    bool m_started_server = false;
};

const auto* const kPrefix = ::testing::AddGlobalTestEnvironment(new WinePrefix);

// A batch file that notes the directory it runs in and says so on the screen.
constexpr char kMarkBatch[] =
    "@echo off\r\n"
    "cd > marker.txt\r\n"
    "echo batch ran\r\n";

// A Linux path as Wine's drive Z shows it, without the drive: "\tmp\x".
std::string on_drive_z(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

// Wine's console writes white on black as the terminal's default colours (SGR 0), where the
// Linux program names them: the Wine screen read with the defaults as white and black.
std::vector<ScreenCell> with_default_colours(std::vector<ScreenCell> cells) {
    for (ScreenCell& c : cells) {
        if (c.fg == -1) c.fg = 7;
        if (c.bg == -1) c.bg = 0;
    }
    return cells;
}

// The first cell (1-based row and column) in which two screens differ, for a failure message.
std::string first_difference(const std::vector<ScreenCell>& a, const std::vector<ScreenCell>& b,
                             int cols) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (screens_look_same({a[i]}, {b[i]})) continue;
        auto show = [](const ScreenCell& c) {
            return "'" + c.text + "' fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
                   (c.bold ? " bold" : "") + (c.blink ? " blink" : "");
        };
        return "row " + std::to_string(i / static_cast<std::size_t>(cols) + 1) + " column " +
               std::to_string(i % static_cast<std::size_t>(cols) + 1) + ": " + show(a[i]) +
               " against " + show(b[i]);
    }
    return "none";
}

// Once both programs are quiet, the Wine screen (its default colours read as white on
// black) is cell for cell the Linux program's.
::testing::AssertionResult look_as_on_linux(PtySession& wine, PtySession& native) {
    if (!wine.wait_quiet(200) || !native.wait_quiet(100)) {
        return ::testing::AssertionFailure() << "the output did not settle";
    }
    const std::vector<ScreenCell> shown = with_default_colours(wine.snapshot());
    if (screens_look_same(shown, native.snapshot())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << first_difference(shown, native.snapshot(), native.cols()) << "\n"
           << wine.screen_text();
}

class WineRun : public ::testing::Test {
  protected:
    WineRun() {
        dir.make_dir("prog");
        dir.write_file("prog/MARK.BAT", kMarkBatch);
    }

    // Slot 1 runs the batch file in its own directory; the home directory is `dir`.
    ConfigRecord config(const std::string& drive, const std::string& home) const {
        ConfigRecord record = config_record(
            {.user_name = "ANN", .home_drive = drive, .home_dir = home, .root_dir = "\\"});
        record.slot(1) = {.directory = home + (drive == "Z" ? "\\PROG" : "/prog"),
                          .program = "MARK.BAT"};
        return record;
    }
    void write_windows_config() {
        dir.write_file("JXLIST.CFG", config_bytes(config("Z", on_drive_z(dir.path()))));
    }

    void start_exe() {
        session = std::make_unique<PtySession>(
            wine_session(JX_WINE, JX_WIN_EXE, dir.path(), wine_prefix(JX_WIN_PREFIX)));
    }

    static bool title_shown(const PtySession& s) {
        return s.text(23, 32, 17) == "Enter to continue" && s.text(24, 30, 2) == "? ";
    }
    static bool menu_shown(const PtySession& s) {
        return s.text(3, 33, 15) == "JX List Program" && s.text(19, 38, 2) == "? " &&
               s.cell(19, 40).text == " ";
    }

    void start_exe_at_menu() {
        start_exe();
        // The first start of a run may wait for the prefix's services.
        ASSERT_TRUE(session->wait_until([&] { return title_shown(*session); }, 20000)) << dump();
        // A key sent the moment the first frame shows is at times lost under Wine (never on
        // Linux): the first key waits until the output has settled.
        session->wait_quiet(300);
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return menu_shown(*session); })) << dump();
    }

    // The Linux program beside it, on the same menu in a directory of its own, at its title.
    void start_native() {
        linux_dir.write_file("JXLIST.CFG", config_bytes(config("C", linux_dir.path())));
        SessionOptions options;
        options.working_dir = linux_dir.path();
        linux_session = std::make_unique<PtySession>(options);
        ASSERT_TRUE(linux_session->wait_until([&] { return title_shown(*linux_session); }))
            << linux_session->screen_text();
    }

    std::string dump() const { return session->screen_text(); }

    TempDir dir;
    std::unique_ptr<PtySession> session;
    TempDir linux_dir;
    std::unique_ptr<PtySession> linux_session;
};

// The title and the menu are the Linux program's, cell for cell, colours included.
TEST_F(WineRun, TitleAndMenuLookAsOnLinux) {
    write_windows_config();
    start_exe();
    ASSERT_TRUE(session->wait_until([&] { return title_shown(*session); }, 20000)) << dump();
    ASSERT_TRUE(session->wait_quiet(200));

    ASSERT_NO_FATAL_FAILURE(start_native());
    PtySession& native = *linux_session;
    ASSERT_TRUE(native.wait_quiet(100));

    EXPECT_TRUE(look_as_on_linux(*session, native));
    EXPECT_EQ(session->cell(4, 28).text, "┌");
    EXPECT_EQ(session->cell(4, 28).fg, vterm_index_of_pc_colour(3));
    EXPECT_EQ(session->cell(13, 35).fg, vterm_index_of_pc_colour(12)) << "No warranty, bright red";

    ASSERT_TRUE(session->wait_quiet(300));
    session->send("\r");
    native.send("\r");
    ASSERT_TRUE(session->wait_until([&] { return menu_shown(*session); })) << dump();
    ASSERT_TRUE(native.wait_until([&] { return menu_shown(native); })) << native.screen_text();
    EXPECT_TRUE(look_as_on_linux(*session, native));
    EXPECT_EQ(session->text(10, 27, 14), "1.->  MARK.BAT");
    const ScreenCursor cursor = session->cursor();
    EXPECT_EQ(cursor.row, 19);
    EXPECT_EQ(cursor.col, 40);
    EXPECT_TRUE(cursor.visible);
}

// Slot 1 runs the batch file through the command interpreter in the slot's directory, and
// the menu comes back whole.
TEST_F(WineRun, SlotRunsABatchFileInItsDirectoryAndTheMenuComesBack) {
    write_windows_config();
    ASSERT_NO_FATAL_FAILURE(start_exe_at_menu());
    ASSERT_TRUE(session->wait_quiet(100));
    const std::vector<ScreenCell> menu = session->snapshot();
    session->send("1\r");
    ASSERT_TRUE(session->wait_until(
        [&] { return !dir.read_file("prog/marker.txt").empty() && menu_shown(*session); }, 10000))
        << dump();
    ASSERT_TRUE(session->wait_quiet(200));
    EXPECT_TRUE(menu_shown(*session)) << dump();
    EXPECT_EQ(dir.read_file("prog/marker.txt"), "Z:" + on_drive_z(dir.path()) + "\\prog\r\n");
    // Nothing the batch file wrote is left over the menu.
    EXPECT_EQ(dump().find("batch ran"), std::string::npos) << dump();
    EXPECT_TRUE(screens_look_same(session->snapshot(), menu)) << dump();
}

// T shows the clock (the wall clock's time and date), Enter goes back to the menu.
TEST_F(WineRun, ClockShowsTheTimeAndReturns) {
    write_windows_config();
    ASSERT_NO_FATAL_FAILURE(start_exe_at_menu());
    session->send("T\r");
    ASSERT_TRUE(session->wait_for_text(4, 24, "The current time is")) << dump();
    ASSERT_TRUE(session->wait_quiet(100));
    const std::string time = session->text(4, 45, 8);
    EXPECT_TRUE(std::regex_match(time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << dump();
    EXPECT_EQ(session->cell(4, 45).fg, vterm_index_of_pc_colour(15));
    const std::string date = session->text(6, 41, 10);
    EXPECT_TRUE(std::regex_match(date, std::regex("[01][0-9]-[0-3][0-9]-[0-9]{4}"))) << dump();
    EXPECT_EQ(session->text(9, 30, 15), "ENTER TO RETURN");
    session->send("\r");
    ASSERT_TRUE(session->wait_until([&] { return menu_shown(*session); })) << dump();
}

// The change screen shows the file's entries; a new name is saved to JXLIST.CFG (CR LF, the
// other lines as they were) and the menu comes back.
TEST_F(WineRun, ChangeScreenSavesTheConfiguration) {
    write_windows_config();
    ASSERT_NO_FATAL_FAILURE(start_exe_at_menu());
    session->send("C\r");
    ASSERT_TRUE(session->wait_for_text(1, 1, "Your name ANN")) << dump();
    EXPECT_EQ(session->row_text(2).rfind("Directory JXLIST is located ", 0), 0u) << dump();
    EXPECT_EQ(session->text(4, 25, 10), "1 MARK.BAT");
    session->send("N\r");
    ASSERT_TRUE(session->wait_until([&] {
        return dump().find("Enter your name") != std::string::npos;
    })) << dump();
    session->send("BOB\r");
    ASSERT_TRUE(session->wait_until([&] {
        return dump().find("BOB Is Correct ? Y/N") != std::string::npos;
    })) << dump();
    session->send("Y\r");
    ASSERT_TRUE(session->wait_until([&] { return menu_shown(*session); })) << dump();

    // Byte for byte what the Linux program writes for the same change: the other lines kept,
    // the root directory's line written empty.
    ConfigRecord expected = config("Z", on_drive_z(dir.path()));
    expected.user_name = "BOB";
    expected.root_dir.clear();
    EXPECT_EQ(dir.read_file("JXLIST.CFG"), config_bytes(expected));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"JXLIST.CFG", "prog"})) << "no leftovers";
}

// Q says good-bye as the Linux program does and ends with exit code 1.
TEST_F(WineRun, QuitSaysGoodByeAndEndsWithCodeOne) {
    write_windows_config();
    ASSERT_NO_FATAL_FAILURE(start_exe_at_menu());
    ASSERT_NO_FATAL_FAILURE(start_native());
    PtySession& native = *linux_session;
    native.send("\r");
    ASSERT_TRUE(native.wait_until([&] { return menu_shown(native); })) << native.screen_text();

    auto good_bye = [](const PtySession& s) {
        return s.screen_text().find("Good-Bye. Thanks for using this program") != std::string::npos;
    };
    session->send("Q\r");
    native.send("Q\r");
    ASSERT_TRUE(session->wait_until([&] { return good_bye(*session); })) << dump();
    ASSERT_TRUE(native.wait_until([&] { return good_bye(native); })) << native.screen_text();
    EXPECT_TRUE(look_as_on_linux(*session, native));

    const ExitStatus status = session->wait_exit(10000);
    ASSERT_TRUE(status.ended) << dump();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    EXPECT_TRUE(session->cursor().visible);
    EXPECT_EQ(native.wait_exit(10000).code, 1);
}

}  // namespace
}  // namespace jx::e2e
