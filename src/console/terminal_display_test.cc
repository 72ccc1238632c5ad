#include "console/terminal_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"

namespace jx {
namespace {

// Refusals closer together than 100 ms are one burst, measured from the last refusal, not
// from the burst's start; a frame without beeps and without dropped characters is no
// refusal and does not lengthen a burst.
TEST(TerminalDisplayTest, BurstOfRefusalsSoundsOneBeep) {
    struct Step {
        std::uint64_t at_ms;
        int beeps;
        bool dropped;  // characters were dropped from the input before the frame
        bool sounds;
    };
    const Step steps[] = {
        {1000, 1, false, true},   // the first refusal
        {1050, 2, false, false},  // the same burst
        {1140, 1, false, false},  // 90 ms after the last: still the burst
        {1200, 0, false, false},  // nothing refused: no beep, the burst not lengthened
        {1240, 0, true, true},    // dropped characters, 100 ms after the last refusal
        {1250, 0, false, false},  // their beep was sounded: not due again
        {1300, 0, true, false},   // dropped within the burst
        {5000, 1, false, true},   // a new burst
    };
    TerminalDisplay display;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at_ms);
        if (step.dropped) display.note_dropped();
        EXPECT_EQ(display.beep_pending(), step.dropped);
        EXPECT_EQ(display.beep_sounds(step.beeps, step.at_ms), step.sounds);
        EXPECT_FALSE(display.beep_pending());
    }
}

TEST(TerminalDisplayTest, FrameCarriesTheBeepAtItsEnd) {
    TerminalDisplay display;
    display.set_size(TerminalSize{});
    const Screen screen;
    std::string out;
    display.frame(screen, CursorState{}, 1, 1000, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\a');
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
    out.clear();
    display.frame(screen, CursorState{}, 1, 1010, out);
    EXPECT_EQ(out.find('\a'), std::string::npos);
}

// Keys typed while the window is too small are dropped, those before `first` kept; Q quits
// only once the notice is on the terminal.
TEST(TerminalDisplayTest, NoticeDropsKeysAndQuitsOnQOnceShown) {
    TerminalDisplay display;
    display.set_size(TerminalSize{20, 80});
    ASSERT_TRUE(display.too_small());
    std::vector<Key> keys = {Key::character('a'), Key::character('Q')};
    display.drop_hidden_keys(keys, 1);  // the notice not drawn yet: dropped, no quit
    EXPECT_EQ(keys, std::vector<Key>{Key::character('a')});

    std::string out;
    display.frame(Screen(), CursorState{}, 0, 0, out);
    ASSERT_TRUE(display.renderer().notice_shown());
    for (char quit : {'Q', 'q'}) {
        keys = {Key::character('a'), Key::character('x'), Key::character(quit)};
        try {
            display.drop_hidden_keys(keys, 1);
            ADD_FAILURE() << quit << " did not quit";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.code, 1);
        }
    }
    keys = {Key::character('Q'), Key::character('x')};
    display.drop_hidden_keys(keys, 1);  // the Q before `first` is not the notice's
    EXPECT_EQ(keys, std::vector<Key>{Key::character('Q')});
}

// Keys kept early are handed on once, unless the notice hides them; the notice is asked only
// when keys are kept.
TEST(TerminalDisplayTest, EarlyKeysHandedOnOnceOrDroppedBehindTheNotice) {
    TerminalDisplay display;
    std::vector<Key> keys;
    bool asked = false;
    EXPECT_FALSE(display.hand_on_early_keys(keys, [&] { return asked = true; }));
    EXPECT_FALSE(asked);

    display.keep_early_keys({Key::character('a')});
    display.keep_early_keys({Key::character('b')});
    EXPECT_TRUE(display.hand_on_early_keys(keys, [] { return false; }));
    EXPECT_EQ(keys, (std::vector<Key>{Key::character('a'), Key::character('b')}));
    EXPECT_FALSE(display.has_early_keys());

    display.keep_early_keys({Key::character('c')});
    keys.clear();
    EXPECT_FALSE(display.hand_on_early_keys(keys, [] { return true; }));
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(display.has_early_keys());
}

// After a child, which drew over the notice: the size read again says whether it changed,
// and the notice counts as shown again only once a frame has drawn it.
TEST(TerminalDisplayTest, TakeBackTellsASizeChangeAndForgetsTheNotice) {
    struct Case {
        TerminalSize after;
        bool changed;
        bool too_small;
    };
    const Case cases[] = {
        {TerminalSize{20, 80}, false, true},
        {TerminalSize{21, 80}, true, true},
        {TerminalSize{}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.rows);
        TerminalDisplay display;
        display.set_size(TerminalSize{20, 80});
        std::string out;
        display.frame(Screen(), CursorState{}, 0, 0, out);
        ASSERT_TRUE(display.renderer().notice_shown());
        EXPECT_EQ(display.take_back_size(c.after), c.changed);
        EXPECT_EQ(display.rows(), c.after.rows);
        EXPECT_EQ(display.cols(), c.after.cols);
        EXPECT_EQ(display.too_small(), c.too_small);
        EXPECT_FALSE(display.renderer().notice_shown());
        std::vector<Key> keys = {Key::character('q')};
        if (c.too_small) {
            EXPECT_NO_THROW(display.drop_hidden_keys(keys, 0));
        }
    }
}

}  // namespace
}  // namespace jx
