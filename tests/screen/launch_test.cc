// Screen tests of launching a slot's program, the empty-slot notice and the return home.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/command.h"
#include "support/harness.h"

namespace jx::test {
namespace {

// A configuration with these slots, home drive C and the given home directory.
bool shows_title(const Harness& h) {
    return h.text().find("Enter to continue") != std::string::npos;
}

// Makes drive E exist with the given directories below its root; returns its host root.
std::string make_drive_e(const Harness& h, const std::vector<std::string>& dirs) {
    std::string e = h.make_drive('E');
    for (const std::string& dir : dirs) std::filesystem::create_directories(e + "/" + dir);
    return e;
}

// The colour row of `text` printed from column 1 in `colour` on an otherwise blank row.
std::string text_mask(const std::string& text, char colour) {
    std::string mask(80, '.');
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') mask[i] = colour;
    }
    return mask;
}

// Rows of the main menu: the prompt line, and the row under it where the trap's message goes.
constexpr int kPromptRow = 19;
constexpr int kRowUnderPrompt = 20;

TEST(LaunchScreen, EverySlotRunsInItsDirectoryAndComesBackHome) {
    struct Case {
        int slot;
        std::string directory;  // as stored in the file
        std::string ran_in;     // below drive C's root
        bool title_after;       // else the main menu
    };
    const std::vector<Case> cases = {
        {1, "DOS", "JXLIST/DOS", false},  // below the current directory
        {2, "DOS", "DOS", false},
        {3, "GAMES", "GAMES", true},
        {4, "\\GAMES\\OLD", "GAMES/OLD", true},
        {5, "games/old", "GAMES/OLD", true},
        {6, "DOS", "DOS", false},
        {7, "\\DOS", "DOS", false},
        {8, "GAMES", "GAMES", false},
        {9, "DOS", "DOS", false},
        {10, "DOS", "DOS", false},
        {11, "GAMES\\OLD", "GAMES/OLD", false},
        {12, "DOS", "DOS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        Harness h;
        h.make_dir("DOS");
        h.make_dir("JXLIST/DOS");
        h.make_dir("GAMES/OLD");
        h.write_config(config_with({{c.slot, {.directory = c.directory, .program = "prog"}}}));
        std::string current_at_run;
        h.children.on_run = [&](const ChildRun&) { current_at_run = h.drives->current_dir(); };
        h.term.type(std::to_string(c.slot) + "\r");

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        ASSERT_EQ(h.children.runs.size(), 1u);
        const ChildRun& run = h.children.runs[0];
        EXPECT_EQ(run.program, kDefaultInterpreter);
        EXPECT_EQ(run.args, (std::vector<std::string>{std::string(kLineSwitch), "prog"}));
        EXPECT_EQ(run.dir, h.root() + "/" + c.ran_in);
        EXPECT_EQ(current_at_run, run.dir);
        EXPECT_EQ(h.drives->current_dir(), h.home());
        EXPECT_EQ(shows_title(h), c.title_after);
        EXPECT_EQ(shows_menu(h), !c.title_after);
    }
}

// The command line keeps the letter case the file gives it; only its first word is looked
// up without regard to case (an executable in the slot's directory, then along PATH). The
// menu shows the names folded all the same.
TEST(LaunchScreen, CommandLineKeepsItsCaseAndOnlyTheFirstWordIsFoundInAnyCase) {
    struct Case {
        std::string program;  // as stored in the file
        std::string shown;    // on the menu's row 10, from column 33
        std::string handed;   // the line after the interpreter's switch
    };
#ifdef _WIN32
    // The extension makes a program there, found when the word has none.
    const char* const programs[] = {"DOS/tool.exe", "TOOLS/helper.bat"};
    const std::vector<Case> cases = {
        {"bc -q", "BC -Q", "bc -q"},
        {"vi notes.txt", "VI NOTES.TXT", "vi notes.txt"},
        {"TOOL -x Notes.TXT", "TOOL -X NOTES.TXT", ".\\tool.exe -x Notes.TXT"},
        {"Helper A b", "HELPER A B", "helper.bat A b"},
    };
#else
    const char* const programs[] = {"DOS/tool", "TOOLS/helper"};
    const std::vector<Case> cases = {
        {"bc -q", "BC -Q", "bc -q"},
        {"vi notes.txt", "VI NOTES.TXT", "vi notes.txt"},
        {"TOOL -x Notes.TXT", "TOOL -X NOTES.TXT", "./tool -x Notes.TXT"},
        {"Helper A b", "HELPER A B", "helper A b"},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Harness h;
        h.make_dir("DOS");
        h.make_dir("TOOLS");
        for (const char* file : programs) {
            h.write(file, "#!/bin/sh\n");
            std::filesystem::permissions(h.root() + "/" + file, std::filesystem::perms::owner_all);
        }
        h.children.env["PATH"] = h.root() + "/TOOLS";
        h.write_config(config_with({{1, {.directory = "\\DOS", .program = c.program}}}));
        std::string shown_at_run;
        h.children.on_run = [&](const ChildRun&) { shown_at_run = h.row_text(10).substr(0, 48); };
        h.term.type("1\r");

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        ASSERT_EQ(h.children.runs.size(), 1u);
        EXPECT_EQ(h.children.runs[0].args,
                  (std::vector<std::string>{std::string(kLineSwitch), c.handed}));
        std::string shown = std::string(26, ' ') + "1.->  " + c.shown;
        shown.resize(48, ' ');  // the right entry's label follows from column 49
        EXPECT_EQ(shown_at_run, shown);
    }
}

TEST(LaunchScreen, OnlySlotOneGoesBackToTheHomeDrive) {
    // The program leaves drive E current; E has no JXLIST directory.
    struct Case {
        int slot;
        int exit_code;
    };
    for (const Case& c : {Case{1, -1}, Case{6, 1}, Case{3, 1}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        Harness h;
        h.make_dir("DOS");
        h.make_dir("JXLIST/DOS");
        make_drive_e(h, {});
        h.write_config(config_with({{c.slot, {.directory = "DOS", .program = "PROG"}}}));
        h.children.on_run = [&](const ChildRun&) { h.drives->change_drive("E"); };
        h.term.type(std::to_string(c.slot) + "\r");

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), c.exit_code);

        EXPECT_EQ(h.children.runs.size(), 1u);
        if (c.exit_code == -1) {
            EXPECT_EQ(h.drives->current_drive(), 'C');
            EXPECT_TRUE(shows_menu(h));
        }
    }
}

TEST(LaunchScreen, HomeDirectoryIsLookedUpOnTheDriveTheProgramLeftCurrent) {
    // E has a JXLIST directory but no configuration file: the menu then returns home.
    Harness h;
    h.make_dir("DOS");
    const std::string e = make_drive_e(h, {"JXLIST"});
    h.write_config(config_with({{6, {.directory = "DOS", .program = "PROG"}}}));
    h.children.on_run = [&](const ChildRun&) { h.drives->change_drive("E"); };
    h.term.type("6\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    EXPECT_EQ(h.drives->current_drive(), 'C');
    EXPECT_EQ(h.drives->current_dir(), h.home());
    EXPECT_EQ(h.drives->current_dir('E'), e + "/JXLIST");
    EXPECT_TRUE(shows_menu(h));
}

TEST(LaunchScreen, SlotTwoWaitsFiveSecondsBeforeItsProgram) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({{2, {.directory = "DOS", .program = "PROG"}}}));
    std::uint64_t started_at = 0;
    h.children.on_run = [&](const ChildRun&) { started_at = h.term.now_ms(); };
    h.term.type("2\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    ASSERT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(started_at, 4998u);  // 91 ticks of 1/18.2065 s
}

// The key that ends the wait is left in the terminal, so the program reads it.
TEST(LaunchScreen, KeyEndsSlotTwosWaitAndIsLeftForTheProgram) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({{2, {.directory = "DOS", .program = "PROG"}}}));
    std::uint64_t started_at = 0;
    h.children.on_run = [&](const ChildRun&) { started_at = h.term.now_ms(); };
    h.term.type("2\r");
    h.term.type("x", 1000);

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    ASSERT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(started_at, 1000u);
    EXPECT_EQ(h.term.child_input, std::vector<Key>{Key::character('x')});
    EXPECT_TRUE(shows_menu(h));
    EXPECT_EQ(h.row_text(kPromptRow), std::string(37, ' ') + "?");
}

TEST(LaunchScreen, EmptyProgramNameStartsAnInteractiveInterpreterInTheDirectory) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({{8, {.directory = "DOS", .program = ""}}}));
    h.term.type("8\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    ASSERT_EQ(h.children.runs.size(), 1u);
    EXPECT_TRUE(h.children.runs[0].args.empty());
    EXPECT_EQ(h.children.runs[0].dir, h.root() + "/DOS");
}

TEST(LaunchScreen, ProgramStartsOnTheMenuAsDrawn) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({{6, {.directory = "DOS", .program = "prog"}}}));
    std::string shown_at_run;
    CursorState cursor_at_run;
    h.children.on_run = [&](const ChildRun&) {
        shown_at_run = h.text();
        cursor_at_run = h.term.cursor();
    };
    h.term.type("6\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    EXPECT_NE(shown_at_run.find("6.->  PROG"), std::string::npos);
    EXPECT_NE(shown_at_run.find("Your Selection"), std::string::npos);
    EXPECT_TRUE(cursor_at_run.visible);
    EXPECT_EQ(cursor_at_run.row, kRowUnderPrompt);
    EXPECT_EQ(cursor_at_run.col, 1);
    EXPECT_EQ(h.term.hand_overs(), 1);
}

TEST(LaunchScreen, EmptySlotShowsTheNoticeAndRunsNothing) {
    Harness h;
    // A program name but no directory.
    h.write_config(config_with({{7, {.directory = "", .program = "WP"}}}));
    h.term.type("7\r");
    h.term.raise(kEventHangup, 1000);  // ends the run while the notice is up

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 129);

    EXPECT_TRUE(h.children.runs.empty());
    EXPECT_EQ(h.row_text(1), "   NO PROGRAMS LISTED IN THIS FIELD");
    EXPECT_EQ(h.row_text(2), " SELECT ADD OR CHANGE AT THE MAIN MENU");
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(h.row_text(row), "") << row;
    // In the main menu's colour 3.
    EXPECT_EQ(colour_row(h, 1), text_mask(h.row_text(1), '3'));
    EXPECT_EQ(h.drives->current_dir(), h.home());
}

TEST(LaunchScreen, EmptySlotNoticeStaysTwoSeconds) {
    Harness h;
    h.write_config(config_with({}));
    h.term.type("7\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    EXPECT_EQ(h.term.now_ms(), 1977u);  // 36 ticks, then the menu waits for a line
    EXPECT_TRUE(shows_menu(h));
}

TEST(LaunchScreen, MissingSlotDirectoryEndsWithoutAMessage) {
    Harness h;
    h.write_config(config_with({{6, {.directory = "NOWHERE", .program = "PROG"}}}));
    h.term.type("6\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 1);

    EXPECT_TRUE(h.children.runs.empty());
    EXPECT_EQ(h.row_text(kPromptRow), std::string(37, ' ') + "? 6");
    EXPECT_EQ(h.row_text(kRowUnderPrompt), "");
}

TEST(LaunchScreen, WrongHomeDirectoryEndsAfterTheProgramRan) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({{6, {.directory = "DOS", .program = "PROG"}}}, "\\NOHOME"));
    h.term.type("6\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 1);

    EXPECT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(h.row_text(kRowUnderPrompt), "");
}

TEST(LaunchScreen, CommandLineOver124CharactersRunsNothing) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({{6, {.directory = "DOS", .program = std::string(125, 'A')}}}));
    h.term.type("6\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 1);  // error 5, which has no message

    EXPECT_TRUE(h.children.runs.empty());
    EXPECT_EQ(h.term.hand_overs(), 0);
    // The directory change before the program had been made.
    EXPECT_EQ(h.drives->current_dir(), h.root() + "/DOS");
}

TEST(LaunchScreen, InterpreterThatCannotStartForLackOfMemoryIsReported) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({{6, {.directory = "DOS", .program = "PROG"}}}));
    h.children.on_run = [](const ChildRun&) { raise_error(kOutOfMemory); };
    h.term.type("6\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 1);
    h.console->flush();  // as the program does before it gives the terminal back

    EXPECT_EQ(h.row_text(kRowUnderPrompt), "Out of memory error. Make more memory available");
    EXPECT_FALSE(h.term.cursor().visible);  // the terminal was taken back first
}

// A program that fails keeps its screen: one line below its output, in the colours in force
// when it started, says how it ended, and waits for a key with no time limit.
TEST(LaunchScreen, FailingProgramKeepsItsScreenWithALineUntilAKey) {
    struct Case {
        std::string golden;
        std::string program;
        std::string output;
        ChildEnd end;
    };
    const std::vector<Case> cases = {
        // The output ends with a line end: the line follows on the next row.
        {"launch_failed_status",
         "bc -Q",
         "bc: illegal option -- Q\nusage: bc [-q]\n",
         {ChildEnd::How::kExited, 3}},
        // The output stops inside a row: a new line first.
        {"launch_failed_signal", "  Crunch --all", "crunching...", {ChildEnd::How::kSignalled, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Harness h;
        h.make_dir("DOS");
        h.write_config(config_with({{6, {.directory = "DOS", .program = c.program}}}));
        h.children.output = c.output;
        h.children.end = c.end;
        h.term.type("6\r");
        h.term.keep_log = true;

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        ASSERT_EQ(h.children.runs.size(), 1u);
        h.expect_golden(c.golden);
        ASSERT_FALSE(h.term.input_calls.empty());
        EXPECT_EQ(h.term.input_calls.back().timeout_ms, -1) << "waits for a key only";
        EXPECT_FALSE(h.term.cursor().visible);
    }
}

// The key after a program: a failing program's line uses it up, and the flow goes on as
// after any program (the menu, or the title after slots 3 to 5); after a success, or after
// the interactive interpreter whatever its status, the menu comes at once and the key is
// typed at its prompt.
TEST(LaunchScreen, KeyAfterTheProgramEndsTheFailureLineOnly) {
    struct Case {
        std::string what;
        std::string selection;
        ChildEnd end;
        bool line_shown;
    };
    const ChildEnd status_1{ChildEnd::How::kExited, 1};
    const std::vector<Case> cases = {
        {"status 1, slot 6", "6", status_1, true},
        {"signal 15, slot 1", "1", {ChildEnd::How::kSignalled, 15}, true},
        {"status 2, slot 4: the title after the key", "4", {ChildEnd::How::kExited, 2}, true},
        {"status 0", "6", {}, false},
        {"interpreter of a slot without a program", "8", status_1, false},
        {"interpreter of S", "S", status_1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.make_dir("DOS");
        h.make_dir("JXLIST/DOS");
        h.write_config(config_with({{1, {.directory = "DOS", .program = "prog"}},
                                    {4, {.directory = "DOS", .program = "prog"}},
                                    {6, {.directory = "DOS", .program = "prog"}},
                                    {8, {.directory = "DOS", .program = ""}}}));
        h.children.output = "output\n";
        h.children.end = c.end;
        h.term.type(c.selection + "\r");
        h.term.type("x", 100);  // after the program has ended

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        ASSERT_EQ(h.children.runs.size(), 1u);
        EXPECT_EQ(h.drives->current_dir(), h.home());
        const bool title = c.selection == "4";
        EXPECT_EQ(shows_title(h), title);
        EXPECT_EQ(shows_menu(h), !title);
        // Used up by the line, or typed at the prompt (row 19, or the title's row 24).
        const std::string prompt = title ? std::string(29, ' ') + "?" : std::string(37, ' ') + "?";
        EXPECT_EQ(h.row_text(title ? 24 : kPromptRow), c.line_shown ? prompt : prompt + " x");
    }
}

// Output down to the last row of the text window: the line stands on row 24 under the last
// row of output, and the screen scrolls no further than the new line before it.
TEST(LaunchScreen, FailureLineAtTheFootOfTheScreenStaysOnRowTwentyFour) {
    struct Case {
        std::string what;
        int take_back_row;  // 0: where the output ended
    };
    for (const Case& c :
         {Case{"output ends inside row 24", 0}, Case{"the child left the cursor on row 25", 25}}) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.make_dir("DOS");
        h.write_config(config_with({{6, {.directory = "DOS", .program = "prog"}}}));
        // The program starts on row 20, under the menu's prompt.
        h.children.output = "one\ntwo\nthree\nfour\nlast line";
        h.children.end = {ChildEnd::How::kExited, 1};
        if (c.take_back_row != 0) {
            h.children.on_run = [&](const ChildRun&) {
                h.children.output = "";
                h.term.next_take_back = {.position_known = true, .row = c.take_back_row};
            };
        }
        h.term.type("6\r");

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        EXPECT_EQ(h.row_text(23), "last line");
        EXPECT_EQ(h.row_text(24), "prog ended with exit status 1 - press any key");
        EXPECT_EQ(h.row_text(kPromptRow - 1), std::string(37, ' ') + "? 6");  // one scroll
    }
}

// A hang-up or SIGTERM while the line waits for its key ends the program as anywhere else.
TEST(LaunchScreen, HangUpOrTerminateWhileTheFailureLineWaitsEndsTheProgram) {
    for (auto [event, code] : {std::pair{kEventHangup, 129}, std::pair{kEventTerminate, 143}}) {
        SCOPED_TRACE(code);
        Harness h;
        h.make_dir("DOS");
        h.write_config(config_with({{6, {.directory = "DOS", .program = "prog"}}}));
        h.children.end = {ChildEnd::How::kExited, 127};
        h.term.type("6\r");
        h.term.raise(event, 1000);

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), code);

        EXPECT_EQ(h.row_text(kRowUnderPrompt), "prog ended with exit status 127 - press any key");
        EXPECT_EQ(h.term.now_ms(), 1000u);
    }
}

TEST(ReturnHome, MenuOutsideTheHomeDirectoryGoesHomeFirst) {
    Harness h;
    h.make_dir("DOS");
    h.write_config(config_with({}));
    read_config(*h.files, h.app->config);  // as the last pass of the menu did
    h.drives->change_dir("\\DOS");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    EXPECT_EQ(h.drives->current_dir(), h.home());
    EXPECT_TRUE(shows_menu(h));
}

TEST(ReturnHome, NoFileAtHomeEitherEndsWithFileNotFound) {
    // The file's home directory holds no file: after the program the menu goes home, finds
    // nothing there either, and gives up.
    Harness h;
    h.make_dir("DOS");
    h.make_dir("OTHER");
    h.write_config(config_with({{6, {.directory = "DOS", .program = "PROG"}}}, "\\OTHER"));
    h.term.type("6\r");

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 1);
    h.console->flush();  // as the program does before it gives the terminal back

    EXPECT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(h.drives->current_dir(), h.root() + "/OTHER");
    EXPECT_EQ(h.row_text(kRowUnderPrompt), "File not found...Please check your setup");
    EXPECT_EQ(colour_row(h, kRowUnderPrompt),
              text_mask("File not found...Please check your setup", 'c'));
}

// Where a program left the cursor is waited for only by what prints there: the failure line
// goes where the terminal says the cursor is (a program may have moved it anywhere, not only
// where its output ended), while the menu, which clears the screen, never waits for it.
TEST(LaunchScreen, ChildsCursorPositionIsWaitedForOnlyByWhatPrintsThere) {
    struct Case {
        std::string what;
        std::string slot;
        ChildEnd end;
        int waits;  // for the terminal's answer
    };
    for (const Case& c :
         {Case{"the program succeeds: the menu", "6", {ChildEnd::How::kExited, 0}, 0},
          Case{"slot 4 succeeds: the title screen", "4", {ChildEnd::How::kExited, 0}, 0},
          Case{"the program fails: its line", "6", {ChildEnd::How::kExited, 2}, 1}}) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.make_dir("DOS");
        h.write_config(config_with({{4, {.directory = "DOS", .program = "prog"}},
                                    {6, {.directory = "DOS", .program = "prog"}}}));
        // The output ends in column 1; the program then moved the cursor on.
        h.children.output = "under the prompt\n";
        h.children.end = c.end;
        h.children.on_run = [&](const ChildRun&) {
            h.term.next_take_back = {.position_known = true, .row = 12, .col = 30};
        };
        h.term.type(c.slot + "\r");

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        EXPECT_EQ(h.term.position_waits(), c.waits);
        if (c.waits == 0) {
            EXPECT_TRUE(c.slot == "4" ? shows_title(h) : shows_menu(h));
        } else {
            // On the row under the cursor, over the menu the program left on the screen.
            const std::string line = "prog ended with exit status 2 - press any key";
            EXPECT_EQ(h.row_text(13).substr(0, line.size()), line);
            EXPECT_EQ(h.row_text(kRowUnderPrompt), "under the prompt");
        }
    }
}

}  // namespace
}  // namespace jx::test
