/*
 * Checks the names in `scan` against literal scan codes, so that renumbering a constant or a
 * helper shows up as a failed row. A table pairs what the constant or helper yields with the
 * expected number, and one loop compares the two. The function-key rows include both sides of a
 * jump in the numbering: F10 is 68, but F11 is 133.
 */
#include "console/key.h"

#include <gtest/gtest.h>

namespace jx {
namespace {

// The names stand for the PC scan codes that poll_key reports after character 0.
TEST(KeyTest, NamesAreThePcScanCodes) {
    struct Case {
        const char* name;
        std::uint8_t named;
        // An int, so a failure prints it as a plain number; the comparison promotes `named` to
        // match.
        int code;
    };
    // The Alt rows mix 'q' with 'P', so alt() has to take both cases, and ';' expects 0 rather
    // than a code.
    const Case cases[] = {
        {"F1", scan::function_key(1), 59},
        {"F10", scan::function_key(10), 68},
        {"F11", scan::function_key(11), 133},
        {"F12", scan::kF12, 134},
        {"Shift+F1", scan::shift_function_key(1), 84},
        {"Shift+F12", scan::shift_function_key(12), 136},
        {"Ctrl+F1", scan::ctrl_function_key(1), 94},
        {"Ctrl+F11", scan::ctrl_function_key(11), 137},
        {"Alt+F10", scan::alt_function_key(10), 113},
        {"Alt+F12", scan::alt_function_key(12), 140},
        {"Home", scan::kHome, 71},
        {"Up", scan::kUp, 72},
        {"PgUp", scan::kPgUp, 73},
        {"Left", scan::kLeft, 75},
        {"Right", scan::kRight, 77},
        {"End", scan::kEnd, 79},
        {"Down", scan::kDown, 80},
        {"PgDn", scan::kPgDn, 81},
        {"Ins", scan::kIns, 82},
        {"Del", scan::kDel, 83},
        {"Ctrl+Left", scan::kCtrlLeft, 115},
        {"Ctrl+Right", scan::kCtrlRight, 116},
        {"Ctrl+End", scan::kCtrlEnd, 117},
        {"Ctrl+PgDn", scan::kCtrlPgDn, 118},
        {"Ctrl+Home", scan::kCtrlHome, 119},
        {"Ctrl+PgUp", scan::kCtrlPgUp, 132},
        {"Ctrl+Up", scan::kCtrlUp, 141},
        {"Ctrl+Down", scan::kCtrlDown, 145},
        {"Ctrl+Ins", scan::kCtrlIns, 146},
        {"Ctrl+Del", scan::kCtrlDel, 147},
        {"Alt+Left", scan::kAltLeft, 155},
        {"Alt+Del", scan::kAltDel, 163},
        {"Shift+Tab", scan::kShiftTab, 15},
        {"Alt+Q", scan::alt('q'), 16},
        {"Alt+P", scan::alt('P'), 25},
        {"Alt+A", scan::alt('a'), 30},
        {"Alt+L", scan::alt('l'), 38},
        {"Alt+Z", scan::alt('Z'), 44},
        {"Alt+M", scan::alt('m'), 50},
        {"Alt+1", scan::alt('1'), 120},
        {"Alt+=", scan::alt('='), 131},
        {"Alt+;", scan::alt(';'), 0},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the label tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(c.named, c.code) << c.name;
}

}  // namespace
}  // namespace jx
