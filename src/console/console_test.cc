#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/headless_terminal.h"
#include "support/screen_dump.h"
#include "support/test_support.h"

namespace jx {
namespace {

using namespace std::string_literals;

using Keys = std::vector<Key>;

// A headless terminal that keeps every presented frame: input_line presents once before
// it waits for a key, so with keys that arrive one at a time (`type_apart`) the frame
// before the last is the line as the last key left it.
class RecordingTerminal : public HeadlessTerminal {
  public:
    struct Frame {
        Screen screen;
        CursorState cursor;
        int beeps;
    };
    void present(const Screen& screen, const CursorState& cursor, int beeps) override {
        HeadlessTerminal::present(screen, cursor, beeps);
        frames.push_back({screen, cursor, beeps});
    }
    std::vector<Frame> frames;
};

// A console on a headless terminal.
class ConsoleTest : public ::testing::Test {
  protected:
    RecordingTerminal term;
    Console con{term};

    const Screen& model() const { return con.screen(); }
    std::string row(int r) const { return screen_row(con.screen(), r); }
    std::string shown_row(int r) const { return screen_row(term.shown(), r); }
    // The presented frame `n` of an input_line (0: the empty prompt, k: after k keys).
    const RecordingTerminal::Frame& frame(std::size_t n) const { return term.frames.at(n); }

    void press(std::uint8_t scan_code) { term.press(Key::extended(scan_code)); }
    // Keys that arrive one at a time, a millisecond apart, each drawn before the next.
    void type_apart(std::string_view chars) {
        for (char c : chars) term.type(std::string(1, c), 1);
    }
    void press_apart(std::uint8_t scan_code) { term.press(Key::extended(scan_code), 1); }
};

// --- set_colour and clear_screen ---

TEST_F(ConsoleTest, SetColourOutOfRangeIsError5AndKeepsTheColours) {
    con.set_colour(3, 0);
    const int bad[][2] = {{32, 0}, {7, 16}, {-1, 0}, {0, -1}, {100, 100}};
    for (const auto& pair : bad) {
        try {
            con.set_colour(pair[0], pair[1]);
            ADD_FAILURE() << "no error for " << pair[0] << "," << pair[1];
        } catch (const JxError& error) {
            EXPECT_EQ(error.number(), 5) << pair[0] << "," << pair[1];
        }
        EXPECT_EQ(model().attr(), 0x03);
    }
}

TEST_F(ConsoleTest, SetColourAttributes) {
    con.set_colour(30, 0);
    EXPECT_EQ(model().attr(), 0x8E);  // blinking yellow
    con.set_colour(15, 9);
    EXPECT_EQ(model().attr(), 0x1F);  // bright white on blue
    con.set_colour(31, 15);
    EXPECT_EQ(model().attr(), 0xFF);
    con.set_colour(0, 0);
    EXPECT_EQ(model().attr(), 0x00);
}

TEST_F(ConsoleTest, ColoursStartWhiteOnBlackAndSurviveAClear) {
    EXPECT_EQ(model().attr(), 0x07);
    con.set_colour(2, 1);
    con.print_text("abc");
    con.clear_screen();
    EXPECT_EQ(model().attr(), 0x12);
    EXPECT_EQ(model().cell(25, 80), (Cell{' ', 0x12}));
    EXPECT_EQ(model().row(), 1);
    EXPECT_EQ(model().col(), 1);
}

// --- input_line (its field is tested in line_field_test.cc) ---

// Keys that arrive together (a paste) are all handled before the line is drawn again: one
// frame, and one beep for every key of them that was refused; a key refused on its own
// later sounds its own beep.
TEST_F(ConsoleTest, RefusedKeysThatArriveTogetherBeepOnce) {
    term.type(std::string(300, 'x'));  // 45 past the 255
    press(scan::kUp);
    term.type("\x07");
    press_apart(scan::kDown);
    type_apart("y\r");
    EXPECT_EQ(con.input_line(), std::string(255, 'x'));
    // The empty prompt, the paste, Down, the y; Enter alone draws nothing new.
    ASSERT_EQ(term.frames.size(), 4u);
    for (std::size_t n = 1; n < 4; ++n) EXPECT_GT(frame(n).beeps, 0) << n;
    EXPECT_EQ(screen_row(frame(1).screen, 4), std::string(17, 'x'));
}

TEST_F(ConsoleTest, TypeAheadIsTakenAsTyped) {
    term.type("ab\r");
    con.print_line("drawing while the keys wait");
    con.wait_seconds(1);  // keys already waiting do not end it
    EXPECT_EQ(con.input_line(), "ab");
    EXPECT_EQ(row(2), "? ab");
}

TEST_F(ConsoleTest, CtrlCBreaksOffTheProgram) {
    bool closed = false;
    con.set_close_files([&] { closed = true; });
    term.type("ab");
    press(scan::kHome);
    term.type("\x03q");   // the q is already waiting and is discarded
    term.type("z", 100);  // the key that returns to the system
    try {
        con.input_line();
        ADD_FAILURE() << "input_line returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(term.script_pending());
    // "*Break*" follows the whole text, wherever the cursor stood.
    EXPECT_EQ(row(1), "? ab*Break*");
    EXPECT_EQ(row(2), "Press any key to return to system");
    EXPECT_EQ(model().row(), 3);
    EXPECT_EQ(model().col(), 1);
    EXPECT_EQ(shown_row(2), "Press any key to return to system");
}

TEST_F(ConsoleTest, CtrlBreakOutsideALineEndsBeforeTheNextStep) {
    con.print_text("abc");
    term.raise(kEventInterrupt);
    term.type("z", 100);
    try {
        con.print_text("never");
        ADD_FAILURE() << "print_text went on";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(row(1), "abc*Break*");
    EXPECT_EQ(row(2), "Press any key to return to system");
}

TEST(ConsoleBreak, KeyPressedOnceThePromptShowsReturnsToTheSystem) {
    // A user who presses a key as soon as "Press any key" shows: that key is not one of
    // those typed before, which are thrown away.
    class PromptAnswerer : public HeadlessTerminal {
      public:
        void present(const Screen& screen, const CursorState& cursor, int beeps) override {
            HeadlessTerminal::present(screen, cursor, beeps);
            if (!answered && screen_row(screen, 2) == "Press any key to return to system") {
                answered = true;
                type("z");
            }
        }
        bool answered = false;
    } term;
    Console con{term};
    con.print_text("abc");
    term.raise(kEventInterrupt);
    term.type("q");  // typed before the prompt: thrown away
    int code = -1;
    try {
        con.print_text("never");
        ADD_FAILURE() << "print_text went on";
    } catch (const ProgramExit& exit) {
        code = exit.code;
    } catch (const ScriptExhausted&) {
        ADD_FAILURE() << "the key pressed once the prompt showed was thrown away";
    }
    EXPECT_TRUE(term.answered);
    EXPECT_EQ(code, 0);
}

TEST_F(ConsoleTest, CtrlCOutsideALineIsAnOrdinaryKey) {
    term.type("\x03");
    EXPECT_EQ(con.poll_key(), "\x03");
}

// --- poll_key ---

TEST_F(ConsoleTest, PollKey) {
    EXPECT_EQ(con.poll_key(), "");
    term.press(Key::extended(scan::kF1));
    term.type(
        "\r\x1b"
        "a");
    EXPECT_EQ(con.poll_key(), "\0\x3b"s);
    EXPECT_EQ(con.poll_key(), "\r");
    EXPECT_EQ(con.poll_key(), "\x1b");
    EXPECT_EQ(con.poll_key(), "a");
    EXPECT_EQ(con.poll_key(), "");
}

TEST_F(ConsoleTest, PollKeyNeverWaits) {
    term.type("k", 5);
    EXPECT_EQ(con.poll_key(), "");
    EXPECT_EQ(term.now_ms(), 0u);
    term.advance(5);
    EXPECT_EQ(con.poll_key(), "k");
}

// A poll reads the keyboard each time, even right after another step read it.
TEST_F(ConsoleTest, PollKeySeesAKeyTypedRightAfterTheLastStep) {
    con.print_text("menu");
    term.type("k");
    EXPECT_EQ(con.poll_key(), "k");
}

// A loop that only polls still shows what it drew, once that has been held a while.
TEST_F(ConsoleTest, PollingShowsWhatWasDrawnOnceHeld) {
    con.print_text("drawn");
    con.poll_key();
    EXPECT_EQ(shown_row(1), "");
    term.advance(Console::kPollHoldMs);
    con.poll_key();
    EXPECT_EQ(shown_row(1), "drawn");
}

// Steps between keys look at the signals every time but read the keyboard at most once a
// millisecond; what was typed meanwhile is taken in by the first step after that.
TEST_F(ConsoleTest, StepsReadTheKeyboardAtMostOnceAMillisecond) {
    int runs = 0;
    con.trap_ctrl_s([&] { ++runs; });
    term.keep_log = true;
    const std::size_t reads = term.input_calls.size();
    term.type("\x13");
    for (int i = 0; i < 50; ++i) con.print_text("x");
    EXPECT_EQ(term.input_calls.size(), reads);
    EXPECT_EQ(runs, 0);
    term.advance(Console::kReadIntervalMs);
    con.print_text("x");
    EXPECT_EQ(term.input_calls.size(), reads + 1);
    EXPECT_EQ(term.input_calls.back().timeout_ms, 0);
    EXPECT_EQ(runs, 1);
}

TEST(ConsoleSteps, SignalsAreActedOnAtEveryStep) {
    struct Case {
        unsigned event;
        int exit_code;
        const char* row;  // the step that came after the signal printed nothing
    };
    const Case cases[] = {
        {kEventHangup, 129, "a"}, {kEventTerminate, 143, "a"}, {kEventInterrupt, 0, "a*Break*"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        HeadlessTerminal term;
        Console con{term};
        con.print_text("a");  // reads the keyboard
        term.raise(c.event);
        term.type("x", 10);  // the key the break waits for
        try {
            con.print_text("b");
            ADD_FAILURE() << "the step went on";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.code, c.exit_code);
        }
        EXPECT_EQ(screen_row(con.screen(), 1), c.row);
    }
}

// --- the sleep of a polling loop ---

TEST_F(ConsoleTest, SleepShowsTheScreenAndEndsOnAKeyThatStaysQueued) {
    term.keep_log = true;
    con.print_text("drawn");
    term.type("k", 60000);
    con.wait_for_input();
    EXPECT_EQ(term.now_ms(), 60000u);
    EXPECT_EQ(shown_row(1), "drawn");
    EXPECT_EQ(con.poll_key(), "k");
    // One look at the keyboard without a time limit, and none before the key came.
    int sleeps = 0;
    for (const auto& call : term.input_calls) {
        if (call.timeout_ms == -1) {
            ++sleeps;
            EXPECT_EQ(call.from_ms, 0u);
            EXPECT_EQ(call.to_ms, 60000u);
        } else {
            EXPECT_TRUE(call.to_ms == 0 || call.from_ms == 60000) << call.from_ms;
        }
    }
    EXPECT_EQ(sleeps, 1);
}

TEST_F(ConsoleTest, SleepReturnsAtOnceWithAKeyQueued) {
    term.type("k");
    con.print_text("");
    con.wait_for_input();
    EXPECT_EQ(term.now_ms(), 0u);
    EXPECT_EQ(con.poll_key(), "k");
}

// A trapped Ctrl+S ends the sleep; its handler runs in the next step, not inside.
TEST_F(ConsoleTest, SleepEndsOnATrappedCtrlS) {
    int runs = 0;
    con.trap_ctrl_s([&] { ++runs; });
    term.type("\x13", 1000);
    con.wait_for_input();
    EXPECT_EQ(term.now_ms(), 1000u);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(con.poll_key(), "");
    EXPECT_EQ(runs, 1);
}

// A resize repaints the screen and the sleep goes on.
TEST_F(ConsoleTest, SleepRepaintsOnAResizeAndGoesOn) {
    con.print_text("drawn");
    term.raise(kEventResize, 1000);
    term.type("k", 1000);
    con.wait_for_input();
    EXPECT_EQ(term.now_ms(), 2000u);
    EXPECT_EQ(term.presents(), 2);
    EXPECT_EQ(con.poll_key(), "k");
}

// The clock clears, polls and draws again: the terminal gets the new time as one change,
// never the cleared screen on its own.
TEST_F(ConsoleTest, AClearFollowedByAPollAndARedrawIsShownAsOneChange) {
    for (const char* time : {"13:05:09", "13:05:10", "13:05:11"}) {
        con.clear_screen();
        con.poll_key();
        con.print_line(time);
        con.wait_seconds(1);
    }
    for (const auto& frame : term.frames) EXPECT_NE(screen_row(frame.screen, 1), "");
    EXPECT_EQ(shown_row(1), "13:05:11");
}

// --- wait_seconds ---

TEST(ConsoleTicks, TicksOfTheSystemClock) {
    const std::pair<int, long> cases[] = {{1, 18},  {2, 36},  {3, 55},   {4, 73},   {5, 91},
                                          {7, 127}, {8, 146}, {10, 182}, {60, 1092}};
    for (auto [seconds, ticks] : cases) EXPECT_EQ(Console::ticks_for(seconds), ticks) << seconds;
}

TEST_F(ConsoleTest, WaitRunsItsFullTimeWithoutKeys) {
    con.wait_seconds(5);
    // 91 ticks of 1/18.2 s.
    EXPECT_NEAR(static_cast<double>(term.now_ms()), 5000.0, 10.0);
}

TEST_F(ConsoleTest, KeyEndsTheWaitAndStaysQueued) {
    term.type("k", 1000);
    con.wait_seconds(5);
    EXPECT_EQ(term.now_ms(), 1000u);
    EXPECT_EQ(con.poll_key(), "k");
}

// With the Ctrl+S trap armed the wait reads the key that ended it, to tell the trapped press
// from any other; an ordinary key still waits for the next poll, or goes to the child.
TEST(ConsoleWait, KeyThatEndsTheWaitIsKeptWithTheTrapArmedOrNot) {
    for (bool armed : {false, true}) {
        for (bool child_next : {false, true}) {
            SCOPED_TRACE(std::string(armed ? "armed" : "not armed") +
                         (child_next ? ", child" : ", poll"));
            HeadlessTerminal term;
            Console con{term};
            if (armed) con.trap_ctrl_s([] {});
            term.type("k", 1000);
            con.wait_seconds(5);
            EXPECT_EQ(term.now_ms(), 1000u);
            if (child_next) {
                con.run_child([] {});
                EXPECT_EQ(term.child_input, Keys{Key::character('k')});
                EXPECT_EQ(con.poll_key(), "");
            } else {
                EXPECT_EQ(con.poll_key(), "k");
            }
        }
    }
}

TEST_F(ConsoleTest, KeyAlreadyWaitingDoesNotEndTheWait) {
    term.type("k");
    con.print_text("");  // the key is in the queue before the wait starts
    con.wait_seconds(5);
    EXPECT_NEAR(static_cast<double>(term.now_ms()), 5000.0, 10.0);
    EXPECT_EQ(con.poll_key(), "k");
}

TEST_F(ConsoleTest, WaitWithoutLimitEndsOnlyOnAKey) {
    term.type("k", 600000);
    con.wait_seconds(0);
    EXPECT_EQ(term.now_ms(), 600000u);
    term.type("j", 700000);
    con.wait_seconds(-2);
    EXPECT_EQ(term.now_ms(), 1300000u);
    EXPECT_EQ(con.poll_key(), "k");
    EXPECT_EQ(con.poll_key(), "j");
}

TEST_F(ConsoleTest, WaitShowsTheScreenFirst) {
    con.print_text("notice");
    con.wait_seconds(2);
    EXPECT_EQ(shown_row(1), "notice");
}

// --- Ctrl+S trap ---

TEST_F(ConsoleTest, TrappedCtrlSNeverReachesPollKey) {
    int runs = 0;
    con.trap_ctrl_s([&] { ++runs; });
    term.type(
        "a\x13\x13"
        "b");  // two presses before the handler ran count once
    std::vector<std::string> keys;
    for (int step = 0; step < 4; ++step) keys.push_back(con.poll_key());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "", ""}));
    EXPECT_EQ(runs, 1);
}

TEST_F(ConsoleTest, UntrappedCtrlSIsAnOrdinaryKey) {
    term.type("\x13");
    EXPECT_EQ(con.poll_key(), "\x13");
    term.type(
        "a\x13"
        "b\r");
    EXPECT_EQ(con.input_line(),
              "a\x13"
              "b");
}

TEST_F(ConsoleTest, HandlerRunsBetweenStepsNotInsideAnOperation) {
    std::vector<std::string> log;
    con.trap_ctrl_s([&] { log.push_back("handler"); });
    term.type("\x13", 500);
    con.wait_seconds(5);  // the press ends the wait; the handler runs after it
    EXPECT_EQ(term.now_ms(), 500u);
    EXPECT_TRUE(log.empty());
    con.print_text("x");
    EXPECT_EQ(log, (std::vector<std::string>{"handler"}));
}

TEST_F(ConsoleTest, PressDuringInputLineIsActedOnAfterTheLine) {
    int runs = 0;
    con.trap_ctrl_s([&] { ++runs; });
    term.type("ab");
    term.type("\x13", 50);
    term.type("c\r", 50);
    EXPECT_EQ(con.input_line(), "abc");
    EXPECT_EQ(runs, 0);
    con.clear_screen();
    EXPECT_EQ(runs, 1);
}

// A keyboard that shows Caps Lock (or another modifier held) reports Ctrl+S as not the
// trapped key: it is an ordinary character 19 for poll_key and for the line.
TEST_F(ConsoleTest, CtrlSThatIsNotTheTrappedKeyIsAnOrdinaryCharacter) {
    int runs = 0;
    con.trap_ctrl_s([&] { ++runs; });
    Key untrapped = Key::character(chr::kCtrlS);
    untrapped.trappable = false;
    term.press(untrapped);
    EXPECT_EQ(con.poll_key(), "\x13");
    term.type("a");
    term.press(untrapped);
    term.type("\r");
    EXPECT_EQ(con.input_line(), "a\x13");
    con.clear_screen();
    EXPECT_EQ(runs, 0);
    term.type("\x13");  // the same key from a keyboard without that state is trapped
    con.wait_for_input();
    con.clear_screen();
    EXPECT_EQ(runs, 1);
}

TEST_F(ConsoleTest, HandlerIsNeverReEntered) {
    int depth = 0, max_depth = 0, runs = 0;
    con.trap_ctrl_s([&] {
        ++runs;
        max_depth = std::max(max_depth, ++depth);
        // The handler draws and polls; a press arriving meanwhile waits for it to end.
        con.clear_screen();
        con.print_text("handler " + std::to_string(runs));
        term.advance(1);
        con.poll_key();
        --depth;
    });
    term.type("\x13");
    term.type("\x13", 1);
    con.poll_key();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(max_depth, 1);
    EXPECT_EQ(row(1), "handler 2");
}

// The break closes the files through operations that run pending work first; a Ctrl+S
// pending at the same moment must not run its handler inside the break.
TEST_F(ConsoleTest, CtrlSPendingAtABreakDoesNotRunInsideIt) {
    int runs = 0;
    con.trap_ctrl_s([&] {
        ++runs;
        con.clear_screen();
    });
    con.set_close_files([&] { con.run_pending(); });
    con.print_text("menu");
    term.type("\x13", 10);  // ends the wait
    term.raise(kEventInterrupt);
    term.type("x", 10);  // the key the break waits for
    con.wait_seconds(5);
    try {
        con.run_pending();
        ADD_FAILURE() << "no break";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(shown_row(1), "menu*Break*");
}

TEST_F(ConsoleTest, TrapHandlerIsReplaced) {
    int first = 0, second = 0;
    con.trap_ctrl_s([&] { ++first; });
    con.trap_ctrl_s([&] { ++second; });
    term.type("\x13");
    con.poll_key();
    con.print_text("");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace jx

namespace jx {
namespace {

// Work that waits for an idle console (the start-up's write-out of disk buffers) runs once
// the screen is on the terminal and the console is about to block, not in a key poll.
TEST(ConsoleIdleWork, RunsOnceTheScreenIsOutAndBeforeTheConsoleBlocks) {
    HeadlessTerminal term;
    Console con(term);
    std::vector<std::string> seen;  // the first row the terminal showed at each run
    con.set_idle_work([&] { seen.push_back(screen_row(term.shown(), 1)); });
    con.print_text("title");
    EXPECT_EQ(con.poll_key(), "");
    EXPECT_TRUE(seen.empty()) << "a key poll never waits, so it runs nothing";
    term.type("x\r", 10);
    EXPECT_EQ(con.input_line(), "x");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().substr(0, 6), "title?") << "the title was out before the work ran";
    const std::size_t runs = seen.size();
    term.type(" ", 10);
    con.wait_seconds(1);
    EXPECT_GT(seen.size(), runs) << "a timed wait blocks too";
}

}  // namespace
}  // namespace jx
