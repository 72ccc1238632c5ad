/*
 * Drives the line editor through handle() alone and checks the result, text, cursor and insert
 * mode after a key, then checks extract_value() on finished lines. Most key behaviour sits in one
 * table, where a row replays some keys to reach a state, presses one more and states what must be
 * left. Separate tests cover control characters taken as text, the 255 limit and reset(). The
 * shared key sequences are namespace-scope objects built from one another, so their order of
 * definition matters.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jx {
namespace {

// Takes an int, so that rows can give a control code such as 13 or a letter such as 'X'.
Key ch(int c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key ext(int s) { return Key::extended(static_cast<std::uint8_t>(s)); }

// Keys for a text typed character by character.
std::vector<Key> typed(std::string_view text) {
    // The keys still pass through the editor's table, so a '\t' in `text` would act as Tab and not
    // as a plain character.
    std::vector<Key> keys;
    for (char c : text) keys.push_back(ch(static_cast<std::uint8_t>(c)));
    return keys;
}

// Extends its own copy of `a`, so shared sequences such as kHel stay unchanged when a row adds
// keys to them.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These stand above the sequences that use them, because objects at namespace scope in one file
// are initialised in order of definition.
const Key kIns = ext(scan::kIns);
const Key kHome = ext(scan::kHome);
const Key kLeft = ext(scan::kLeft);

// Keys that bring the editor into a state, one more key, and the state it leaves.
struct KeyCase {
    const char* name;
    // Replayed on an empty editor in overwrite mode. The results of these keys are not checked, so
    // a mistake here appears as a wrong final state.
    std::vector<Key> before;
    Key key;
    EditResult result;
    // From here on, the whole state the editor exposes after `key`; rows for keys that beep or are
    // ignored repeat the state `before` led to.
    std::string text;
    std::size_t cursor;
    bool insert;
};

// "hello" with the cursor after "hel".
const std::vector<Key> kHel = typed("hello") + std::vector<Key>{kLeft, kLeft};
// The same in insert mode.
const std::vector<Key> kHelIns = kHel + std::vector<Key>{kIns};
// 13 characters with words starting at 0, 4 and 8; the cursor is left at 13.
const std::vector<Key> kWords = typed("one two three");

// Starting from kHelIns shows whether a key ends insert mode, which kHel cannot show. The word
// rows count back from index 13 of kWords: 7 Lefts reach 6, inside "two", from where Ctrl+Left
// goes to 4; 8 Lefts reach 5, from where Ctrl+Right goes to 8; 3 Lefts reach 10, in the last word,
// from where it runs to 13. In "Tab overwrites" the cursor is at 1, so 7 blanks replace "bcdefgh"
// and "ij" remains.
const KeyCase kKeyCases[] = {
    {"Enter accepts", kHel, ch(13), EditResult::kAccept, "hello", 3, false},
    {"Enter leaves insert mode", kHelIns, ch(13), EditResult::kAccept, "hello", 3, false},
    {"Backspace deletes before the cursor", kHel, ch(8), EditResult::kChanged, "helo", 2, false},
    {"Backspace keeps insert mode", kHelIns, ch(8), EditResult::kChanged, "helo", 2, true},
    {"Backspace at index 0 deletes under the cursor", typed("hello") + std::vector<Key>{kHome},
     ch(8), EditResult::kChanged, "ello", 0, false},
    {"Backspace on an empty line", {}, ch(8), EditResult::kChanged, "", 0, false},
    {"Del deletes under the cursor", kHel, ext(scan::kDel), EditResult::kChanged, "helo", 3, false},
    {"Del keeps insert mode", kHelIns, ext(scan::kDel), EditResult::kChanged, "helo", 3, true},
    {"Del at the end", typed("hello"), ext(scan::kDel), EditResult::kChanged, "hello", 5, false},
    {"Left", kHel, kLeft, EditResult::kChanged, "hello", 2, false},
    {"Ctrl+] is Left", kHel, ch(29), EditResult::kChanged, "hello", 2, false},
    {"Left leaves insert mode", kHelIns, kLeft, EditResult::kChanged, "hello", 2, false},
    {"Left at index 0", typed("hi") + std::vector<Key>{kHome}, kLeft, EditResult::kChanged, "hi", 0,
     false},
    {"Right", kHel, ext(scan::kRight), EditResult::kChanged, "hello", 4, false},
    {"Ctrl+\\ is Right", kHel, ch(28), EditResult::kChanged, "hello", 4, false},
    {"Right at the end types a blank", typed("hello"), ext(scan::kRight), EditResult::kChanged,
     "hello ", 6, false},
    {"Right at the end leaves insert mode", typed("hello") + std::vector<Key>{kIns},
     ext(scan::kRight), EditResult::kChanged, "hello ", 6, false},
    {"Ctrl+Left from the end", kWords, ext(scan::kCtrlLeft), EditResult::kChanged, "one two three",
     8, false},
    {"Ctrl+Left from a word's start", kWords + std::vector<Key>{ext(scan::kCtrlLeft)}, ch(2),
     EditResult::kChanged, "one two three", 4, false},
    {"Ctrl+Left inside a word", kWords + std::vector<Key>(7, kLeft), ch(2), EditResult::kChanged,
     "one two three", 4, false},
    {"Ctrl+Left skips other characters", typed("ab..,cd") + std::vector<Key>{ch(2)}, ch(2),
     EditResult::kChanged, "ab..,cd", 0, false},
    {"Ctrl+Left at index 0", kWords + std::vector<Key>{kHome}, ch(2), EditResult::kChanged,
     "one two three", 0, false},
    {"Ctrl+Left leaves insert mode", kWords + std::vector<Key>{kIns}, ch(2), EditResult::kChanged,
     "one two three", 8, false},
    {"Ctrl+Right from index 0", kWords + std::vector<Key>{kHome}, ext(scan::kCtrlRight),
     EditResult::kChanged, "one two three", 4, false},
    {"Ctrl+Right inside a word", kWords + std::vector<Key>(8, kLeft), ch(6), EditResult::kChanged,
     "one two three", 8, false},
    {"Ctrl+Right from the last word", kWords + std::vector<Key>(3, kLeft), ch(6),
     EditResult::kChanged, "one two three", 13, false},
    {"Ctrl+Right skips other characters", typed("ab..,cd") + std::vector<Key>{kHome}, ch(6),
     EditResult::kChanged, "ab..,cd", 5, false},
    {"Home", kHel, kHome, EditResult::kChanged, "hello", 0, false},
    {"Ctrl+K is Home", kHelIns, ch(11), EditResult::kChanged, "hello", 0, false},
    {"End", kHel, ext(scan::kEnd), EditResult::kChanged, "hello", 5, false},
    {"Ctrl+N is End", kHelIns, ch(14), EditResult::kChanged, "hello", 5, false},
    {"Ctrl+End deletes to the end", kHel, ext(scan::kCtrlEnd), EditResult::kChanged, "hel", 3,
     false},
    {"Ctrl+E is Ctrl+End", kHelIns, ch(5), EditResult::kChanged, "hel", 3, false},
    {"Esc erases the line", kHel, ch(27), EditResult::kChanged, "", 0, false},
    {"Ctrl+U is Esc", kHelIns, ch(21), EditResult::kChanged, "", 0, false},
    {"Ins switches insert mode on", kHel, kIns, EditResult::kChanged, "hello", 3, true},
    {"Ctrl+R switches it off", kHelIns, ch(18), EditResult::kChanged, "hello", 3, false},
    {"a character replaces", kHel, ch('X'), EditResult::kChanged, "helXo", 4, false},
    {"a character is inserted in insert mode", kHelIns, ch('X'), EditResult::kChanged, "helXlo", 4,
     true},
    {"Tab at index 0 types 8 blanks", {}, ch(9), EditResult::kChanged, "        ", 8, false},
    {"Tab at index 3 types 5 blanks", typed("abc"), ch(9), EditResult::kChanged, "abc     ", 8,
     false},
    {"Tab at index 8 types 8 blanks", typed("abcdefgh"), ch(9), EditResult::kChanged,
     "abcdefgh        ", 16, false},
    {"Tab overwrites", typed("abcdefghij") + std::vector<Key>{kHome, ext(scan::kRight)}, ch(9),
     EditResult::kChanged, "a       ij", 8, false},
    {"Tab inserts and keeps insert mode", kHelIns, ch(9), EditResult::kChanged, "hel     lo", 8,
     true},
    {"Ctrl+C breaks off", kHel, ch(3), EditResult::kBreak, "hello", 3, false},
    {"Up beeps", kHel, ext(scan::kUp), EditResult::kBeep, "hello", 3, false},
    {"Down beeps", kHel, ext(scan::kDown), EditResult::kBeep, "hello", 3, false},
    {"Ctrl+Home beeps", kHel, ext(scan::kCtrlHome), EditResult::kBeep, "hello", 3, false},
    {"Ctrl+PgDn beeps", kHel, ext(scan::kCtrlPgDn), EditResult::kBeep, "hello", 3, false},
    {"PgUp beeps", kHelIns, ext(scan::kPgUp), EditResult::kBeep, "hello", 3, true},
    {"Ctrl+G beeps", kHel, ch(7), EditResult::kBeep, "hello", 3, false},
    {"Ctrl+L beeps", kHel, ch(12), EditResult::kBeep, "hello", 3, false},
    {"F1 is ignored", kHelIns, ext(scan::kF1), EditResult::kIgnored, "hello", 3, true},
    {"F10 is ignored", kHel, ext(scan::kF10), EditResult::kIgnored, "hello", 3, false},
    {"F11 is ignored", kHel, ext(scan::kF11), EditResult::kIgnored, "hello", 3, false},
    {"F12 is ignored", kHel, ext(scan::kF12), EditResult::kIgnored, "hello", 3, false},
    {"Ctrl+J leaves the line alone", kHel, ch(10), EditResult::kIgnored, "hello", 3, false},
    {"Ctrl+T leaves the line alone", kHel, ch(20), EditResult::kIgnored, "hello", 3, false},
};

TEST(LineEditorTest, KeyTable) {
    for (const KeyCase& c : kKeyCases) {
        // Adds the row's name to any failure below, since all rows share the same expectations.
        SCOPED_TRACE(c.name);
        // A new editor for each row, so no text or insert mode carries over from the one before.
        LineEditor editor;
        for (Key key : c.before) editor.handle(key);
        // The key under test is pressed inside this expectation, so it has to come before the
        // state checks.
        EXPECT_EQ(editor.handle(c.key), c.result);
        EXPECT_EQ(editor.text(), c.text);
        EXPECT_EQ(editor.cursor(), c.cursor);
        EXPECT_EQ(editor.insert_mode(), c.insert);
    }
}

TEST(LineEditorTest, ControlCharactersTakenAsText) {
    // These are the codes of the control characters bound to kType, from 1 for Ctrl+A to 26 for
    // Ctrl+Z. Without their rows in the key table they would be ignored, being below 32.
    for (int code : {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26}) {
        LineEditor editor;
        EXPECT_EQ(editor.handle(ch(code)), EditResult::kChanged) << code;
        // The character is stored as its raw code, not in a visible form such as "^A".
        EXPECT_EQ(editor.text(), std::string(1, static_cast<char>(code))) << code;
    }
}

TEST(LineEditorTest, LineHoldsAtMost255Characters) {
    LineEditor editor;
    // ASSERT stops the test at once, because the checks below mean nothing unless the line is
    // full.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(editor.handle(ch('x')), EditResult::kChanged);
    EXPECT_EQ(editor.handle(ch('y')), EditResult::kBeep);
    // At the end of the text Right types a blank, so the limit applies to it as well.
    EXPECT_EQ(editor.handle(ext(scan::kRight)), EditResult::kBeep);
    // At index 255 Tab is a single blank, 8 - 255 % 8 = 1, and even that is one too many.
    EXPECT_EQ(editor.handle(ch(9)), EditResult::kBeep);
    EXPECT_EQ(editor.text(), std::string(255, 'x'));
    EXPECT_EQ(editor.cursor(), 255u);

    // Overwriting inside a full line is no growth; inserting is.
    editor.handle(kHome);
    // Replaces the first 'x' and moves the cursor to 1, leaving the length at 255.
    EXPECT_EQ(editor.handle(ch('a')), EditResult::kChanged);
    editor.handle(kIns);
    // The same kind of key is refused now, since inserting at index 1 would make 256.
    EXPECT_EQ(editor.handle(ch('b')), EditResult::kBeep);
    EXPECT_EQ(editor.text(), "a" + std::string(254, 'x'));
    EXPECT_TRUE(editor.insert_mode());
}

// A refused key changes nothing, insert mode included.
TEST(LineEditorTest, RightRefusedAtTheLimitKeepsInsertMode) {
    LineEditor editor;
    for (int i = 0; i < 255; ++i) editor.handle(ch('x'));
    // Switching the mode adds no characters, so it works on a full line.
    editor.handle(kIns);
    // Right normally ends insert mode, as the table's row for Right at the end shows. Here the
    // beep has to stop handle() from clearing the flag.
    EXPECT_EQ(editor.handle(ext(scan::kRight)), EditResult::kBeep);
    EXPECT_TRUE(editor.insert_mode());
    EXPECT_EQ(editor.text().size(), 255u);
}

TEST(LineEditorTest, TabThatWouldPassTheLimitIsRefusedWhole) {
    LineEditor editor;
    // 250 leaves a remainder of 2 on division by 8, so the next Tab wants 6 blanks where 5 would
    // still fit.
    for (int i = 0; i < 250; ++i) editor.handle(ch('x'));
    EXPECT_EQ(editor.handle(ch(9)), EditResult::kBeep);  // 6 blanks would make 256
    EXPECT_EQ(editor.text().size(), 250u);
    // The 250 letters form one word, so a single Ctrl+Left crosses them all.
    editor.handle(ext(scan::kCtrlLeft));  // back to index 0 in overwrite mode
    EXPECT_EQ(editor.handle(ch(9)), EditResult::kChanged);
    // The 8 blanks replaced 8 letters and 250 - 8 = 242 remain, so the length never came near the
    // limit.
    EXPECT_EQ(editor.text(), std::string(8, ' ') + std::string(242, 'x'));
}

TEST(LineEditorTest, ResetStartsAnEmptyLineInOverwriteMode) {
    LineEditor editor;
    // kHelIns moves all three parts of the state off their defaults: text "hello", cursor 3,
    // insert mode on. A part that reset() missed would show.
    for (Key key : kHelIns) editor.handle(key);
    editor.reset();
    EXPECT_EQ(editor.text(), "");
    EXPECT_EQ(editor.cursor(), 0u);
    EXPECT_FALSE(editor.insert_mode());
}

TEST(ExtractValueTest, Cases) {
    struct Case {
        std::string line;
        // std::nullopt means the line must be typed again, which differs from an empty string, a
        // valid value.
        std::optional<std::string> value;
    };
    // A quote has meaning just as the first character after the blanks; in ab"c it is ordinary
    // text. For ",a" the value would be empty, but the comma is left over and the line is
    // rejected. In "ab" " the closing quote is at 3 and the blank at 4 is skipped, so the quote at
    // 5 is left over.
    const Case cases[] = {
        {"hello", "hello"},
        {"  hello  ", "hello"},
        {"a b", "a b"},
        {"a,b", std::nullopt},
        {"a,", std::nullopt},
        {",a", std::nullopt},
        {"\"a,b\"", "a,b"},
        {"  \"a,b\"  ", "a,b"},
        {"\" a, b \"", " a, b "},
        {"\"abc  ", "abc  "},  // no closing quote: the rest of the line, blanks included
        {"\"", ""},
        {"\"\"", ""},
        {"\"ab\"c", std::nullopt},
        {"\"ab\",c", std::nullopt},
        {"\"ab\" \"", std::nullopt},
        {"ab\"c", "ab\"c"},
        {"", ""},
        {"     ", ""},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing blanks visible when a case fails.
        EXPECT_EQ(extract_value(c.line), c.value) << "[" << c.line << "]";
    }
}

}  // namespace
}  // namespace jx
