/*
 * Checks how WinKeyReader turns Windows console key records into keys as a PC program reads them:
 * a character of code page 437, or an extended key known by its scan code. Most tests walk a table
 * of hand-built records and compare the key, its count and the flags for a key going down and for
 * a character lost. The reader carries half of a surrogate pair from one record to the next, so
 * the tables give every case a reader of its own, while the surrogate test feeds one reader a run
 * of records in order.
 */
#include "console/win_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace jx {
namespace {

using keystate::kCapsLock;
using keystate::kEnhanced;
using keystate::kLeftAlt;
using keystate::kLeftCtrl;
using keystate::kNumLock;
using keystate::kRightAlt;
using keystate::kRightCtrl;
using keystate::kScrollLock;
using keystate::kShift;

// Builds the record of one press. The key_down and repeat_count members keep their defaults, which
// the tests take as a single key going down; a test that needs a release or a repeat changes them
// on the returned record.
ConsoleKeyRecord down(std::uint16_t virtual_key, char16_t ch = 0, std::uint32_t state = 0) {
    ConsoleKeyRecord record;
    record.virtual_key = virtual_key;
    record.ch = ch;
    record.control_state = state;
    return record;
}

// The key one record types, or nothing (checked as a key with ch and scan 0).
struct KeyCase {
    const char* name;
    ConsoleKeyRecord record;
    // A default Key{} stands for no key: the loops then expect a count of 0 and do not look at the
    // key.
    Key expected;
};

TEST(WinKeysTest, ExtendedKeysReadAsTheirPcScanCodes) {
    // With Num Lock on, the keypad's 8 comes under this virtual key and with the character '8';
    // with it off the same key comes as vkey::kUp and without a character, as in the second row.
    constexpr std::uint16_t kNumpad8 = 0x68;
    // The rows fix which modifier decides. Shift leaves Up as it is but gives Tab and the function
    // keys codes of their own, and Ctrl beats Alt when both are held. The Alt rows for arrows,
    // Home, PgDn and Del carry kEnhanced, because Alt with the keypad's key of the same name,
    // which lacks that bit, spells a character code and is no key. Alt with a letter or digit
    // ignores the record's character: Alt+A is 30 whether or not 'a' comes with it, and 0 follows
    // 9 at the end of its row, so Alt+1 is 120 and Alt+0 is 129.
    const KeyCase cases[] = {
        {"Up", down(vkey::kUp, 0, kEnhanced), Key::extended(scan::kUp)},
        {"keypad Up, Num Lock off", down(vkey::kUp), Key::extended(scan::kUp)},
        {"Shift+Up", down(vkey::kUp, 0, kShift | kEnhanced), Key::extended(scan::kUp)},
        {"Ctrl+Up", down(vkey::kUp, 0, kLeftCtrl), Key::extended(scan::kCtrlUp)},
        {"Alt+Up", down(vkey::kUp, 0, kLeftAlt | kEnhanced), Key::extended(scan::kAltUp)},
        {"Ctrl+Alt+Up: Ctrl wins", down(vkey::kUp, 0, kLeftCtrl | kLeftAlt),
         Key::extended(scan::kCtrlUp)},
        {"Down", down(vkey::kDown), Key::extended(scan::kDown)},
        {"Ctrl+Down", down(vkey::kDown, 0, kRightCtrl), Key::extended(scan::kCtrlDown)},
        {"Left", down(vkey::kLeft), Key::extended(scan::kLeft)},
        {"Ctrl+Left", down(vkey::kLeft, 0, kLeftCtrl), Key::extended(scan::kCtrlLeft)},
        {"Alt+Left", down(vkey::kLeft, 0, kRightAlt | kEnhanced), Key::extended(scan::kAltLeft)},
        {"Right", down(vkey::kRight), Key::extended(scan::kRight)},
        {"Ctrl+Right", down(vkey::kRight, 0, kLeftCtrl), Key::extended(scan::kCtrlRight)},
        {"Home", down(vkey::kHome), Key::extended(scan::kHome)},
        {"Ctrl+Home", down(vkey::kHome, 0, kLeftCtrl), Key::extended(scan::kCtrlHome)},
        {"Alt+Home", down(vkey::kHome, 0, kLeftAlt | kEnhanced), Key::extended(scan::kAltHome)},
        {"End", down(vkey::kEnd), Key::extended(scan::kEnd)},
        {"Ctrl+End", down(vkey::kEnd, 0, kLeftCtrl), Key::extended(scan::kCtrlEnd)},
        {"PgUp", down(vkey::kPrior), Key::extended(scan::kPgUp)},
        {"Ctrl+PgUp", down(vkey::kPrior, 0, kLeftCtrl), Key::extended(scan::kCtrlPgUp)},
        {"PgDn", down(vkey::kNext), Key::extended(scan::kPgDn)},
        {"Ctrl+PgDn", down(vkey::kNext, 0, kLeftCtrl), Key::extended(scan::kCtrlPgDn)},
        {"Alt+PgDn", down(vkey::kNext, 0, kLeftAlt | kEnhanced), Key::extended(scan::kAltPgDn)},
        {"Ins", down(vkey::kInsert), Key::extended(scan::kIns)},
        {"Ctrl+Ins", down(vkey::kInsert, 0, kLeftCtrl), Key::extended(scan::kCtrlIns)},
        {"Del", down(vkey::kDelete, 0, kEnhanced), Key::extended(scan::kDel)},
        {"Alt+Del", down(vkey::kDelete, 0, kLeftAlt | kEnhanced), Key::extended(scan::kAltDel)},
        {"Tab", down(vkey::kTab, u'\t'), Key::character(chr::kTab)},
        {"Shift+Tab", down(vkey::kTab, u'\t', kShift), Key::extended(scan::kShiftTab)},
        {"Ctrl+Tab", down(vkey::kTab, 0, kLeftCtrl), Key::extended(scan::kCtrlTab)},
        {"keypad 8, Num Lock on", down(kNumpad8, u'8', kNumLock), Key::character('8')},
        {"F1", down(vkey::kF1), Key::extended(scan::kF1)},
        {"F10", down(vkey::kF1 + 9), Key::extended(scan::kF10)},
        {"F11", down(vkey::kF1 + 10), Key::extended(scan::kF11)},
        {"F12", down(vkey::kF12), Key::extended(scan::kF12)},
        {"Shift+F1", down(vkey::kF1, 0, kShift), Key::extended(scan::kShiftF1)},
        {"Shift+F12", down(vkey::kF12, 0, kShift), Key::extended(scan::kShiftF12)},
        {"Ctrl+F5", down(vkey::kF1 + 4, 0, kLeftCtrl), Key::extended(scan::ctrl_function_key(5))},
        {"Ctrl+F11", down(vkey::kF1 + 10, 0, kRightCtrl), Key::extended(scan::kCtrlF11)},
        {"Alt+F4", down(vkey::kF1 + 3, 0, kLeftAlt), Key::extended(scan::alt_function_key(4))},
        {"Alt+F12", down(vkey::kF12, 0, kLeftAlt), Key::extended(scan::kAltF12)},
        {"Alt+A", down('A', u'a', kLeftAlt), Key::extended(30)},
        {"Alt+Q with Shift", down('Q', u'Q', kLeftAlt | kShift), Key::extended(16)},
        {"Alt+M", down('M', u'm', kRightAlt), Key::extended(50)},
        {"Alt+1", down('1', u'1', kLeftAlt), Key::extended(120)},
        {"Alt+0", down('0', u'0', kLeftAlt), Key::extended(129)},
        {"Alt+-", down(vkey::kOemMinus, u'-', kLeftAlt), Key::extended(130)},
        {"Alt+=", down(vkey::kOemPlus, u'=', kLeftAlt), Key::extended(131)},
        {"Alt+, has no code", down(0xBC, u',', kLeftAlt), Key{}},
    };
    for (const KeyCase& c : cases) {
        WinKeyReader reader;
        WinKeyResult result = reader.translate(c.record);
        if (c.expected == Key{}) {
            EXPECT_EQ(result.count, 0) << c.name;
        } else {
            // Ends the whole test at the first wrong count, since the key of a result without one
            // says nothing; the rows after it are then not run.
            ASSERT_EQ(result.count, 1) << c.name;
            // Character and scan code are compared apart, so a failure tells which half is wrong.
            EXPECT_EQ(result.key.ch, c.expected.ch) << c.name;
            EXPECT_EQ(result.key.scan, c.expected.scan) << c.name;
        }
        // Holds for the row without a key too: Alt with the comma types nothing, yet a key went
        // down.
        EXPECT_TRUE(result.pressed) << c.name;
    }
}

TEST(WinKeysTest, CharactersAndCtrlCombinationsReadInCodePage437) {
    // Expected characters are code page 437 bytes, not Unicode: U+00E9 becomes 0x82 and U+2554
    // becomes 0xC9. Ctrl with a letter gives its place in the alphabet, and Ctrl+Z must give 26
    // even though its record brings no character, so there the virtual key has to supply it. AltGr
    // arrives as right Alt with left Ctrl, and the character it types must win over both
    // modifiers, or '@' would be read as Ctrl+Q or Alt+Q.
    const KeyCase cases[] = {
        {"a", down('A', u'a'), Key::character('a')},
        {"A with Shift", down('A', u'A', kShift), Key::character('A')},
        {"A with Caps Lock", down('A', u'A', kCapsLock), Key::character('A')},
        {"e acute", down(0xDE, u'\u00e9'), Key::character(0x82)},
        {"box corner", down(0, u'\u2554'), Key::character(0xC9)},
        {"Enter", down(0x0D, u'\r'), Key::character(chr::kEnter)},
        {"Esc", down(0x1B, 0x1B), Key::character(chr::kEsc)},
        {"Backspace", down(vkey::kBack, u'\b'), Key::character(chr::kBackspace)},
        {"Ctrl+Backspace reads as Backspace", down(vkey::kBack, 0x7F, kLeftCtrl),
         Key::character(chr::kBackspace)},
        {"Ctrl+A", down('A', 0x01, kLeftCtrl), Key::character(1)},
        {"Ctrl+C is a key", down('C', 0x03, kLeftCtrl), Key::character(chr::kCtrlC)},
        {"Ctrl+Z without a character from the layout", down('Z', 0, kRightCtrl),
         Key::character(26)},
        {"Ctrl+[ is Esc", down(0xDB, 0x1B, kLeftCtrl), Key::character(chr::kEsc)},
        {"AltGr+Q types @", down('Q', u'@', kRightAlt | kLeftCtrl), Key::character('@')},
        {"Euro sign: not in the set", down('E', u'\u20ac', kRightAlt | kLeftCtrl), Key{}},
        {"Ctrl+2 (NUL) is no key", down('2', 0, kLeftCtrl), Key{}},
    };
    for (const KeyCase& c : cases) {
        WinKeyReader reader;
        WinKeyResult result = reader.translate(c.record);
        // Stands before the count check, which can leave the test, so that a failing row still
        // reports this flag.
        EXPECT_TRUE(result.pressed) << c.name;
        if (c.expected == Key{}) {
            EXPECT_EQ(result.count, 0) << c.name;
        } else {
            ASSERT_EQ(result.count, 1) << c.name;
            EXPECT_EQ(result.key, c.expected) << c.name;
        }
    }
    WinKeyReader reader;
    // A count of 0 alone does not tell a character the set lacks from a press that has none; this
    // flag does. The next record goes to the same reader and must not inherit it.
    EXPECT_TRUE(reader.translate(down('E', u'\u20ac', kRightAlt | kLeftCtrl)).dropped);
    EXPECT_FALSE(reader.translate(down('A', u'a')).dropped);
}

// The console traps Ctrl+S only when no other modifier is held and Caps Lock and Num Lock
// are off; Scroll Lock does not matter.
TEST(WinKeysTest, CtrlSIsTrappableOnlyWithoutLocksAndOtherModifiers) {
    struct Case {
        const char* name;
        std::uint32_t state;
        bool trappable;
    };
    const Case cases[] = {
        {"left Ctrl", kLeftCtrl, true},
        {"right Ctrl", kRightCtrl, true},
        {"with Scroll Lock", kLeftCtrl | kScrollLock, true},
        {"with Caps Lock", kLeftCtrl | kCapsLock, false},
        {"with Num Lock", kLeftCtrl | kNumLock, false},
        {"with Shift", kLeftCtrl | kShift, false},
    };
    for (const Case& c : cases) {
        WinKeyReader reader;
        // The character is 0x13 in each row, Shift included, so the control state is the one thing
        // that varies.
        WinKeyResult result = reader.translate(down('S', 0x13, c.state));
        ASSERT_EQ(result.count, 1) << c.name;
        // One expected key serves rows of both kinds, so key equality has to leave the trappable
        // flag out; that is why the next line compares it by itself.
        EXPECT_EQ(result.key, Key::character(chr::kCtrlS)) << c.name;
        EXPECT_EQ(result.key.trappable, c.trappable) << c.name;
    }
}

// Records that bring no key: some are still a key going down, which ends a timed wait.
TEST(WinKeysTest, PressesWithoutAKeyAndKeyUps) {
    constexpr std::uint16_t kCapital = 0x14, kNumLockKey = 0x90, kLeftWin = 0x5B;
    struct Case {
        const char* name;
        ConsoleKeyRecord record;
        // Whether the record counts as a key going down. It is true for lone modifiers and lock
        // keys, and false for releases and for Ctrl+Break.
        bool pressed;
    };
    ConsoleKeyRecord shift_up = down(vkey::kShift, 0, kShift);
    shift_up.key_down = false;
    // The release still carries its character, so a reader that went by the character alone would
    // type the letter a second time.
    ConsoleKeyRecord letter_up = down('A', u'a');
    letter_up.key_down = false;
    const Case cases[] = {
        {"lone Shift", down(vkey::kShift, 0, kShift), true},
        {"lone Ctrl", down(vkey::kControl, 0, kLeftCtrl), true},
        {"lone Alt", down(vkey::kMenu, 0, kLeftAlt), true},
        {"right Alt", down(vkey::kMenu, 0, kRightAlt | kEnhanced), true},
        {"Caps Lock", down(kCapital, 0, kCapsLock), true},
        {"Num Lock", down(kNumLockKey, 0, kNumLock), true},
        {"Windows key", down(kLeftWin, 0, kEnhanced), true},
        {"Alt with keypad End (Num Lock off): a code being spelt", down(vkey::kEnd, 0, kLeftAlt),
         true},
        {"Alt with keypad 1 (Num Lock on)", down(0x61, 0, kLeftAlt | kNumLock), true},
        {"Shift let go", shift_up, false},
        {"a let go", letter_up, false},
        {"Ctrl+Break: the break, not a key", down(vkey::kCancel, 0, kLeftCtrl), false},
    };
    for (const Case& c : cases) {
        WinKeyReader reader;
        WinKeyResult result = reader.translate(c.record);
        EXPECT_EQ(result.count, 0) << c.name;
        EXPECT_EQ(result.pressed, c.pressed) << c.name;
        // Nothing is lost in these rows: no character was turned away, there was just no key to
        // give.
        EXPECT_FALSE(result.dropped) << c.name;
    }
}

TEST(WinKeysTest, RepeatCountTypesTheKeyThatManyTimes) {
    WinKeyReader reader;
    ConsoleKeyRecord record = down(vkey::kDown);
    // A repeat comes back as one result holding the key once and a count of 3, not as three
    // results, so a caller has to honour the count.
    record.repeat_count = 3;
    WinKeyResult result = reader.translate(record);
    EXPECT_EQ(result.key, Key::extended(scan::kDown));
    EXPECT_EQ(result.count, 3);
    record.repeat_count = 0;  // the system never sends it, but it is one press
    EXPECT_EQ(reader.translate(record).count, 1);
}

TEST(WinKeysTest, AltOnTheKeypadTypesItsCharacterWhenAltIsLetGo) {
    WinKeyReader reader;
    // A code spelt on the keypad arrives as the character of the record that lets Alt go. This
    // release must therefore give a key, unlike the release of a letter, which carries a character
    // too but gives none.
    ConsoleKeyRecord alt_up = down(vkey::kMenu, u'\u00e9');
    alt_up.key_down = false;
    WinKeyResult result = reader.translate(alt_up);
    ASSERT_EQ(result.count, 1);
    EXPECT_EQ(result.key, Key::character(0x82));
}

// A character beyond the 16-bit range comes as two records; code page 437 has none of them.
TEST(WinKeysTest, SurrogatePairsAreOneCharacter) {
    struct Case {
        const char* name;
        std::vector<char16_t> units;
        // Holds one entry for each unit. A high half gives false, because the reader waits for
        // what follows; the loss is told on the record that settles it. So a full pair reads
        // false, true, and so does a high half followed by a letter, where true speaks of the lost
        // half and not of the letter.
        std::vector<bool> dropped;  // per record
    };
    const Case cases[] = {
        {"a pair: one character the set lacks", {0xD83D, 0xDE00}, {false, true}},
        {"a low half alone", {0xDE00}, {true}},
        {"a high half cut off by a letter", {0xD83D, u'x'}, {false, true}},
        {"two pairs", {0xD83D, 0xDE00, 0xD83D, 0xDE01}, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        // Lives across all units of the case, since a pair can only be joined by the reader that
        // saw its first half.
        WinKeyReader reader;
        std::vector<bool> dropped;
        for (char16_t unit : c.units) dropped.push_back(reader.translate(down(0, unit)).dropped);
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
    // The letter that cut a pair off is still typed.
    WinKeyReader reader;
    // The result is not needed; the call leaves a high half waiting in the reader.
    reader.translate(down(0, 0xD83D));
    WinKeyResult result = reader.translate(down('X', u'x'));
    // One key, the letter: the half that was cut off adds nothing to the count.
    ASSERT_EQ(result.count, 1);
    EXPECT_EQ(result.key, Key::character('x'));
}

}  // namespace
}  // namespace jx
