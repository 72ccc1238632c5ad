// Screen tests of the main menu: its layout, the slot rows, the selections that draw it again,
// and a long run through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace jx::test {
namespace {

// A configuration with the given twelve program names, slot k's in the directory DIR<k>.
ConfigRecord menu_config(const std::vector<std::string>& programs) {
    ConfigRecord record =
        config_record({.user_name = "Test User", .home_drive = "C", .home_dir = "JXLIST"});
    for (int k = 1; k <= static_cast<int>(programs.size()); ++k) {
        const std::string& program = programs[static_cast<std::size_t>(k - 1)];
        record.slot(k) = {.directory = program.empty() ? "" : "DIR" + std::to_string(k),
                          .program = program};
    }
    return record;
}

const std::vector<std::string> kPrograms = {"wp", "LOTUS",  "dbase", "",      "EDIT", "QBASIC",
                                            "",   "norton", "PAINT", "CHESS", "TERM", "GAMES12"};

std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(MainMenuScreen, AsTheUserSeesIt) {
    Harness h;
    h.write_config(menu_config(kPrograms));
    h.term.type("\r");  // past the title screen
    EXPECT_EQ(h.run(), -1);
    h.expect_golden("main_menu");

    // The box, rows 1-5 in green.
    EXPECT_EQ(h.row_text(1), blanks(26) + "┌─────────────────────────┐");
    EXPECT_EQ(h.row_text(3), blanks(26) + "│     JX List Program     │");
    EXPECT_EQ(h.row_text(4), blanks(26) + "│           2.5           │");
    EXPECT_EQ(h.row_text(5), blanks(26) + "└─────────────────────────┘");
    for (int row = 1; row <= 5; ++row) {
        std::string colours = colour_row(h, row);
        EXPECT_EQ(colours.find_first_not_of("2."), std::string::npos) << "row " << row;
        EXPECT_EQ(colours[26], '2');
        EXPECT_EQ(colours[52], '2');
    }
    for (int row = 6; row <= 9; ++row) EXPECT_EQ(h.row_text(row), "") << "row " << row;

    // Slot rows 10-15: labels at 27/49, 27/48 and 26/48, names at 33 and 55, in cyan.
    EXPECT_EQ(h.row_text(10), blanks(26) + "1.->  WP" + blanks(14) + "2.->  LOTUS");
    EXPECT_EQ(h.row_text(11), blanks(26) + "3.->  DBASE" + blanks(11) + "4.->");
    EXPECT_EQ(h.row_text(12), blanks(26) + "5.->  EDIT" + blanks(12) + "6.->  QBASIC");
    EXPECT_EQ(h.row_text(13), blanks(26) + "7.->" + blanks(18) + "8.->  NORTON");
    EXPECT_EQ(h.row_text(14), blanks(26) + "9.->  PAINT" + blanks(10) + "10.->  CHESS");
    EXPECT_EQ(h.row_text(15), blanks(25) + "11.->  TERM" + blanks(11) + "12.->  GAMES12");
    EXPECT_EQ(colour_row(h, 10).substr(26, 8), "3333..33");
    EXPECT_EQ(colour_row(h, 15).substr(54, 7), "3333333");
    EXPECT_EQ(h.row_text(16), "");

    // The choice line from column 29 in yellow, green and white.
    EXPECT_EQ(h.row_text(17), blanks(28) + "(Q)uit  (A)dd  (C)hange");
    EXPECT_EQ(colour_row(h, 17).substr(28, 24), "eeeeee..22222..77777777.");
    EXPECT_EQ(h.row_text(18), blanks(32) + "Your Selection");
    EXPECT_EQ(colour_row(h, 18).substr(32, 15), "3333.333333333.");
    // The prompt at columns 38-39, the cursor at 40.
    EXPECT_EQ(h.row_text(19), blanks(37) + "?");
    EXPECT_EQ(colour_row(h, 19).substr(37, 2), "3.");
    EXPECT_TRUE(h.term.cursor().visible);
    EXPECT_EQ(h.term.cursor().row, 19);
    EXPECT_EQ(h.term.cursor().col, 40);
}

TEST(MainMenuScreen, LongProgramNamesPushTheNextEntryDown) {
    std::vector<std::string> programs = kPrograms;
    programs[0] = "SEVENTEENCHARSLNG";  // 17 characters from column 33 pass column 49
    programs[2] = "SIXTEENCHARSLONG";   // 16 characters end in column 48: no push
    programs[8] = "FIFTEENCHARSLNG";    // 15 from column 33 end in column 47: no push
    programs[10] = "SIXTEENCHARSLNG!";  // 16 characters pass column 48
    Harness h;
    h.write_config(menu_config(programs));
    h.term.type("\r");
    EXPECT_EQ(h.run(), -1);
    h.expect_golden("main_menu_long_name");

    EXPECT_EQ(h.row_text(10), blanks(26) + "1.->  SEVENTEENCHARSLNG");
    EXPECT_EQ(h.row_text(11), blanks(48) + "2.->  LOTUS");
    EXPECT_EQ(h.row_text(12), blanks(26) + "3.->  SIXTEENCHARSLONG4.->");
    EXPECT_EQ(h.row_text(15), blanks(26) + "9.->  FIFTEENCHARSLNG10.->  CHESS");
    EXPECT_EQ(h.row_text(16), blanks(25) + "11.->  SIXTEENCHARSLNG!");
    EXPECT_EQ(h.row_text(17), blanks(47) + "12.->  GAMES12");
    EXPECT_EQ(h.row_text(19), blanks(28) + "(Q)uit  (A)dd  (C)hange");
    EXPECT_EQ(h.row_text(21), blanks(37) + "?");
}

// The menu shows the program names folded to upper case; the record keeps them as the file
// has them, for the launch.
TEST(MainMenuScreen, ProgramNamesAreShownFoldedAndKeptAsTheFileHasThem) {
    std::vector<std::string> programs = kPrograms;
    programs[0] = "wp \x81\x87";  // u umlaut and c cedilla fold to their capitals
    Harness h;
    h.write_config(menu_config(programs));
    h.term.type("\r");
    EXPECT_EQ(h.run(), -1);
    EXPECT_EQ(h.row_text(10), blanks(26) + "1.->  WP ÜÇ" + blanks(11) + "2.->  LOTUS");
    EXPECT_EQ(h.app->config.slot(1).program, "wp \x81\x87");
    EXPECT_EQ(h.app->config.slot(8).program, "norton");
    EXPECT_EQ(h.app->config.user_name, "Test User");
}

// A selection that names nothing draws the menu again from a fresh read of the file: the
// Ctrl+S handler, which runs between two passes, changes the file in between.
TEST(MainMenuScreen, SelectionThatNamesNothingRereadsTheFile) {
    for (std::string selection : {"0", "13", "01", "x", "quit", "1 2", "Q1", "12a"}) {
        SCOPED_TRACE(selection);
        Harness h;
        h.write_config(menu_config(kPrograms));
        int handled = 0;
        h.console->trap_ctrl_s([&] {
            std::vector<std::string> changed = kPrograms;
            changed[0] = "CHANGED";
            h.write_config(menu_config(changed));
            ++handled;
        });
        h.term.type("\r" + selection);
        h.term.type("\x13", 10);  // arrives while the selection is typed
        h.term.type("\r");
        EXPECT_EQ(h.run(), -1);
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(h.row_text(10), blanks(26) + "1.->  CHANGED" + blanks(9) + "2.->  LOTUS");
        EXPECT_EQ(h.row_text(19), blanks(37) + "?");
        EXPECT_EQ(h.row_text(20), "");
    }
}

// Locked (a login shell, a kiosk), the selections that leave the menu's control draw it again
// and start nothing; the others, and every selection unlocked, go where they always go.
TEST(MainMenuScreen, LockedMenuKeepsTheUserInIt) {
    struct Case {
        std::string selection;
        bool locked;
        bool menu_again;   // the menu is drawn again, its prompt empty
        std::size_t runs;  // child programs started
    };
    const Case cases[] = {
        {"s", true, true, 0},   {"S", true, true, 0},   {"a", true, true, 0}, {"A", true, true, 0},
        {"c", true, true, 0},   {"C", true, true, 0},   {"6", true, true, 1}, {"s", false, true, 1},
        {"a", false, false, 0}, {"c", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.selection + "\"" + (c.locked ? " locked" : " unlocked"));
        Harness h;
        h.write_config(menu_config(kPrograms));
        h.make_dir("DIR6");
        h.app->locked = c.locked;
        h.term.type("\r" + c.selection + "\r");
        EXPECT_EQ(h.run(), -1);
        EXPECT_EQ(h.children.runs.size(), c.runs);
        const bool menu = h.row_text(3) == blanks(26) + "│     JX List Program     │" &&
                          h.row_text(19) == blanks(37) + "?";
        EXPECT_EQ(menu, c.menu_again) << h.text();
    }
}

// AddressSanitizer keeps freed memory in quarantine, so the resident size grows there anyway.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryIsKept = true;
#else
constexpr bool kFreedMemoryIsKept = false;
#endif

// Passes after the first 1,000, in thousands. Under Wine a pass costs some two milliseconds
// of file calls and there is no /proc to read the memory from: the Windows build makes 1,000
// more, enough for the stack to show passes that nest.
#ifdef _WIN32
constexpr int kLaterThousands = 1;
#else
constexpr int kLaterThousands = 99;
#endif

// VmRSS of this process in kB, 0 when it cannot be read.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// A long run passes through the main menu again and again: neither memory nor the stack
// may grow with the passes. The Ctrl+S handler, run from the dispatcher between two passes,
// takes the measures after 1,000 passes and after 100,000.
TEST(MainMenuScreen, HundredThousandPassesKeepMemoryAndStackFlat) {
    Harness h;
    h.write_config(menu_config(kPrograms));
    std::vector<long> rss;
    std::vector<std::uintptr_t> stack;
    h.console->trap_ctrl_s([&] {
        char marker = 0;
        stack.push_back(reinterpret_cast<std::uintptr_t>(&marker));
        rss.push_back(resident_kb());
    });
    std::string passes_1000;
    for (int i = 0; i < 1000; ++i) passes_1000 += "x\r";
    std::string passes_99000;
    for (int i = 0; i < kLaterThousands; ++i) passes_99000 += passes_1000;
    h.term.type("\r" + passes_1000);
    h.term.type("\x13", 1);
    h.term.type(passes_99000);
    h.term.type("\x13", 1);
    h.term.type("x\r");
    EXPECT_EQ(h.run(), -1);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], stack[1]) << "the passes nest";
    ASSERT_EQ(rss.size(), 2u);
    if (!kFreedMemoryIsKept) {
        EXPECT_LT(rss[1] - rss[0], 1024)
            << rss[0] << " kB after 1,000 passes, " << rss[1] << " kB after 100,000";
    }
    EXPECT_EQ(h.row_text(19), blanks(37) + "?");
}

}  // namespace
}  // namespace jx::test
