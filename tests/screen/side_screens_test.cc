// Screen tests of the command interpreter, clock, blank and good-bye screens and the Ctrl+S
// handler they arm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "menu/run_command.h"
#include "platform/command.h"
#include "support/harness.h"

namespace jx::test {
namespace {

constexpr int kPromptRow = 19;  // the main menu's "? " line
const std::string kEmptyPrompt = std::string(37, ' ') + "?";
const std::string kBlankColours = [] {
    std::string rows;
    for (int row = 0; row < 25; ++row) rows += std::string(80, '.') + "\n";
    return rows;
}();

// A configuration with home C:\JXLIST and slot `slot` running PROG in C:\DOS.
void setup(Harness& h, int slot = 6) {
    h.write_config(config_with({{slot, {.directory = "DOS", .program = "PROG"}}}));
    h.make_dir("DOS");
}

bool shows_clock(const Harness& h) { return h.text().find("ENTER TO RETURN") != std::string::npos; }
bool screen_is_blank(const Harness& h) {
    return h.text().find_first_not_of(" \n") == std::string::npos;
}

TEST(ClockScreen, AsTheUserSeesIt) {
    Harness h;
    setup(h);
    h.term.type("T\r");
    h.term.raise(kEventHangup, 500);  // ends the run while the clock is shown

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 129);

    h.expect_golden("clock");
    EXPECT_FALSE(h.term.cursor().visible);
}

TEST(ClockScreen, TimeIsRoundedToTheSecond) {
    struct Case {
        ClockReading reading;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{2026, 12, 22, 13, 5, 9, 49}, "13:05:09"},
        {{2026, 12, 22, 13, 5, 9, 50}, "13:05:10"},
        {{2001, 3, 5, 23, 59, 59, 50}, "24:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Harness h;
        setup(h);
        h.clock.reading = c.reading;
        h.term.type("T\r");
        h.term.raise(kEventHangup, 500);

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 129);

        EXPECT_EQ(h.row_text(4), std::string(23, ' ') + "The current time is  " + c.shown);
    }
}

TEST(ClockScreen, AnyKeyDuringTheWaitEndsItAtOnceAndIsUsedUp) {
    const std::vector<Key> keys = {Key::character('\r'), Key::character('x'),
                                   Key::extended(scan::kF1)};
    for (Key key : keys) {
        SCOPED_TRACE(static_cast<int>(key.ch) * 1000 + key.scan);
        Harness h;
        setup(h);
        h.term.type("T\r");
        h.term.press(key, 300);

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        EXPECT_EQ(h.term.now_ms(), 300u);
        EXPECT_TRUE(shows_menu(h));
        EXPECT_EQ(h.row_text(kPromptRow), kEmptyPrompt);
    }
}

TEST(ClockScreen, CtrlSClearsButDoesNotEndIt) {
    Harness h;
    setup(h);
    h.term.type("T\r");
    h.term.type("\x13", 300);
    h.term.raise(kEventHangup, 1500);  // while the clock is up again

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 129);

    EXPECT_TRUE(shows_clock(h));
}

TEST(BlankScreen, StaysBlackUntilAKey) {
    Harness h;
    setup(h);
    h.term.type("\r");
    h.term.type("\x13", 200);  // clears it once more, does not end it
    h.term.raise(kEventHangup, 300);

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 129);

    EXPECT_TRUE(screen_is_blank(h));
    EXPECT_EQ(h.colours(), kBlankColours);
    EXPECT_FALSE(h.term.cursor().visible);
}

TEST(BlankScreen, KeyBringsTheMenuBackWithAnEmptyPrompt) {
    Harness h;
    setup(h);
    h.term.type("\r");
    h.term.type("x", 500);

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    EXPECT_EQ(h.term.now_ms(), 500u);
    EXPECT_TRUE(shows_menu(h));
    EXPECT_EQ(h.row_text(kPromptRow), kEmptyPrompt);
}

// The blank screen's passes change nothing once the screen is black: it then sleeps on the
// keyboard without a time limit, and what comes in is acted on at once. Nothing comes in
// before 30 s in any case.
TEST(BlankScreen, SleepsWithoutATimeLimitAndActsOnWhatComesAtOnce) {
    using Call = HeadlessTerminal::InputCall;
    struct Case {
        const char* name;
        std::function<void(HeadlessTerminal&)> script;
        int exit_code;
        std::uint64_t ends_at;  // when the blank screen is left
        int sleeps;             // reads without a time limit while it is shown
        std::function<void(const Harness&)> check;
    };
    const std::vector<Case> cases = {
        {"a key brings the menu back", [](HeadlessTerminal& t) { t.type("x", 30000); }, -1, 30000,
         1,
         [](const Harness& h) {
             EXPECT_TRUE(shows_menu(h));
             EXPECT_EQ(h.row_text(kPromptRow), kEmptyPrompt);
         }},
        {"Ctrl+S clears and the sleep starts again",
         [](HeadlessTerminal& t) {
             t.type("\x13", 30000);
             t.type("x", 30000);
         },
         -1, 60000, 2,
         [](const Harness& h) {
             EXPECT_TRUE(shows_menu(h));
             EXPECT_EQ(h.row_text(kPromptRow), kEmptyPrompt);  // trapped, it reached no line
         }},
        {"a resize repaints and the sleep goes on",
         [](HeadlessTerminal& t) {
             t.raise(kEventResize, 30000);
             t.raise(kEventHangup, 30000);
         },
         129, 60000, 2,
         [](const Harness& h) {
             // The repaint, then the console's send before it sleeps again (its idle work).
             EXPECT_EQ(std::count(h.term.present_times.begin(), h.term.present_times.end(), 30000u),
                       2);
             EXPECT_TRUE(screen_is_blank(h));
         }},
        {"a hang-up ends the program", [](HeadlessTerminal& t) { t.raise(kEventHangup, 30000); },
         129, 30000, 1,
         [](const Harness& h) {
             // The screen was shown before the sleep.
             EXPECT_TRUE(screen_is_blank(h));
             EXPECT_EQ(h.colours(), kBlankColours);
         }},
        {"SIGTERM ends the program", [](HeadlessTerminal& t) { t.raise(kEventTerminate, 30000); },
         143, 30000, 1, [](const Harness&) {}},
        {"a break ends the program", [](HeadlessTerminal& t) { t.raise(kEventInterrupt, 30000); },
         -1, 30000, 1,
         [](const Harness& h) {
             EXPECT_EQ(h.row_text(1), "*Break*");
             EXPECT_EQ(h.row_text(2), "Press any key to return to system");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        setup(h);
        c.script(h.term);
        h.term.keep_log = true;

        EXPECT_EQ(h.run_from({ScreenId::kBlank}), c.exit_code);

        EXPECT_EQ(h.term.now_ms(), c.ends_at);
        c.check(h);
        // Every look at the keyboard while the screen was shown is either a read without a
        // time limit or one that does not wait; a few of those at most before each sleep.
        int sleeps = 0, waits = 0, reads_since_sleep = 0, most_reads_before_a_sleep = 0;
        for (const Call& call : h.term.input_calls) {
            if (call.from_ms >= c.ends_at) break;
            if (call.kind == Call::Kind::kWait || call.timeout_ms > 0) {
                ++waits;
            } else if (call.timeout_ms < 0) {
                ++sleeps;
                reads_since_sleep = 0;
            } else {
                most_reads_before_a_sleep =
                    std::max(most_reads_before_a_sleep, ++reads_since_sleep);
            }
        }
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_EQ(waits, 0);
        EXPECT_LE(most_reads_before_a_sleep, 4);
    }
}

TEST(CtrlSTrap, StaysArmedAtTheMenuAndClearsOnceTheSelectionIsIn) {
    struct Case {
        const char* armed_by;  // the selection that shows a screen arming the trap
        std::size_t runs;      // of slot 6, typed afterwards with a Ctrl+S inside the line
    };
    for (const Case& c : {Case{"", 1}, Case{"T", 1}, Case{nullptr, 0}}) {  // blank, clock
        SCOPED_TRACE(c.armed_by == nullptr ? "not armed" : c.armed_by);
        Harness h;
        setup(h);
        if (c.armed_by != nullptr) {
            h.term.type(std::string(c.armed_by) + "\r");
            h.term.type("x", 100);  // back to the menu
        }
        h.term.type("6\x13\r", 100);
        bool blank_at_run = false;
        h.children.on_run = [&](const ChildRun&) { blank_at_run = screen_is_blank(h); };

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

        // Trapped, the Ctrl+S never enters the line and slot 6 is dispatched; the handler
        // clears the screen before the program starts. Untrapped, the line is "6" and
        // character 19, which names no slot.
        ASSERT_EQ(h.children.runs.size(), c.runs);
        if (c.runs == 1) {
            EXPECT_TRUE(blank_at_run);
        }
    }
}

// A trapped Ctrl+S that ends a wait, comes during a key poll or is typed into a line has its
// handler run before the next operation of any kind: a file, directory or program operation
// that follows at once finds the handler's work done, and the press never reaches a program.
TEST(CtrlSTrap, HandlerRunsBeforeTheFileDirectoryOrProgramOperationThatFollows) {
    struct Input {
        const char* name;
        std::function<void(Harness&)> take;  // scripts a Ctrl+S and runs the operation
    };
    const std::vector<Input> inputs = {
        {"wait_seconds",
         [](Harness& h) {
             h.term.type("\x13", 1000);
             h.console->wait_seconds(5);
             EXPECT_EQ(h.term.now_ms(), 1000u);  // the press ended the wait
         }},
        {"the sleep of a polling loop",
         [](Harness& h) {
             h.term.type("\x13", 1000);
             h.console->wait_for_input();
             EXPECT_EQ(h.term.now_ms(), 1000u);  // the press ended the sleep
         }},
        {"input_line",
         [](Harness& h) {
             h.term.type(
                 "ab\x13"
                 "c\r",
                 10);  // once the line is being edited
             EXPECT_EQ(h.console->input_line(), "abc");
         }},
    };
    // Each operation tells whether it found C:\MARK\FLAG, which the handler makes.
    struct Following {
        const char* name;
        std::function<bool(Harness&)> run;
    };
    const std::vector<Following> followings = {
        {"file", [](Harness& h) { return h.files->file_exists("\\MARK\\FLAG"); }},
        {"directory",
         [](Harness& h) { return error_of([&] { h.drives->change_dir("\\MARK"); }) == 0; }},
        {"program",
         [](Harness& h) {
             bool found = false;
             h.children.on_run = [&](const ChildRun&) {
                 found = std::filesystem::exists(h.root() + "/MARK/FLAG");
             };
             run_command(*h.console, h.children, *h.drives, "PROG");
             EXPECT_EQ(h.children.runs.size(), 1u);
             EXPECT_TRUE(h.term.child_input.empty());
             return found;
         }},
    };
    for (const Input& input : inputs) {
        for (const Following& following : followings) {
            SCOPED_TRACE(std::string(input.name) + " then " + following.name);
            Harness h;
            int handled = 0;
            h.console->trap_ctrl_s([&] {
                h.make_dir("MARK");
                h.write("MARK/FLAG", "");
                ++handled;
            });

            input.take(h);
            EXPECT_EQ(handled, 0);  // never inside the operation that took the press
            EXPECT_TRUE(following.run(h));
            EXPECT_EQ(handled, 1);
        }
    }
}

// Slot 2 as the user runs it: Ctrl+S during its five-second wait starts the program at once,
// on the screen the handler has cleared.
TEST(CtrlSTrap, PressThatEndsSlotTwosWaitClearsTheScreenBeforeTheProgram) {
    Harness h;
    setup(h, 2);
    h.term.type("\r");      // the blank screen arms the trap
    h.term.type("x", 100);  // back to the menu
    h.term.type("2\r", 100);
    h.term.type("\x13", 1000);  // during the wait
    std::uint64_t started_at = 0;
    bool blank_at_run = false;
    CursorState cursor_at_run;
    h.children.on_run = [&](const ChildRun&) {
        started_at = h.term.now_ms();
        blank_at_run = screen_is_blank(h);
        cursor_at_run = h.term.cursor();
    };

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    ASSERT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(started_at, 1200u);
    EXPECT_TRUE(blank_at_run);
    EXPECT_EQ(cursor_at_run.row, 1);
    EXPECT_EQ(cursor_at_run.col, 1);
    EXPECT_TRUE(h.term.child_input.empty());
    EXPECT_TRUE(shows_menu(h));
}

TEST(GoodBye, AsTheUserSeesIt) {
    Harness h;
    setup(h);
    h.term.type("q\r");
    h.term.raise(kEventHangup, 1000);  // ends the run during the five seconds

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 129);

    h.expect_golden("good_bye");
}

TEST(GoodBye, EndsAfterFiveSecondsOnAWhiteOnBlackScreen) {
    struct Case {
        std::uint64_t key_at;  // 0: no key
        std::uint64_t ends_at;
    };
    for (const Case& c : {Case{0, 4998}, Case{1000, 1000}}) {
        SCOPED_TRACE(c.key_at);
        Harness h;
        setup(h);
        h.term.type("Q\r");
        if (c.key_at != 0) h.term.type("x", c.key_at);

        EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 1);

        EXPECT_EQ(h.term.now_ms(), c.ends_at);
        EXPECT_TRUE(screen_is_blank(h));
        EXPECT_EQ(h.term.shown().cell(1, 1).attr, make_attr(7, 0));
        EXPECT_EQ(h.term.shown().cell(25, 80).attr, make_attr(7, 0));
        EXPECT_FALSE(h.app->files.is_open());
    }
}

TEST(CommandShellScreen, RunsAnInteractiveInterpreterOnAClearedScreen) {
    Harness h;
    setup(h);
    h.term.type("s\r");
    bool blank_at_run = false;
    CursorState cursor_at_run;
    h.children.on_run = [&](const ChildRun&) {
        blank_at_run = screen_is_blank(h);
        cursor_at_run = h.term.cursor();
        h.drives->change_dir("\\DOS");  // the user leaves another directory current
    };

    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), -1);

    ASSERT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(h.children.runs[0].program, kDefaultInterpreter);
    EXPECT_TRUE(h.children.runs[0].args.empty());
    EXPECT_EQ(h.children.runs[0].dir, h.home());
    EXPECT_TRUE(blank_at_run);
    EXPECT_TRUE(cursor_at_run.visible);
    EXPECT_EQ(cursor_at_run.row, 1);
    EXPECT_EQ(cursor_at_run.col, 1);
    // The menu found no file in C:\DOS and went home first.
    EXPECT_EQ(h.drives->current_dir(), h.home());
    EXPECT_TRUE(shows_menu(h));
}

}  // namespace
}  // namespace jx::test
