#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace jx {
namespace {

// The terminals text is written for: UTF-8, Latin-1 (every byte from 0xA0 up is the
// character of that number) and plain ASCII (the default).
TerminalText utf8_terminal() {
    TerminalText terminal;
    terminal.utf8 = true;
    return terminal;
}
TerminalText latin1_terminal() {
    TerminalText terminal;
    for (std::size_t i = 0; i < terminal.high.size(); ++i) {
        terminal.high[i] = static_cast<char32_t>(0xA0 + i);
    }
    return terminal;
}

// A text and what each of the three terminals shows of it.
struct Shown {
    std::string text;
    std::string utf8, latin1, ascii;
};

void expect_shown(const std::vector<Shown>& cases, TextOrigin origin) {
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown_on_terminal(c.text, utf8_terminal(), origin), c.utf8);
        EXPECT_EQ(shown_on_terminal(c.text, latin1_terminal(), origin), c.latin1);
        EXPECT_EQ(shown_on_terminal(c.text, TerminalText{}, origin), c.ascii);
    }
}

// Host text (UTF-8: names and paths, what failed in an error line): a UTF-8 terminal shows its
// characters, a Latin-1 one those it has, converted; ASCII none. Nothing a terminal could act on
// passes anywhere: not C1 controls (0x80-0x9F), nor the bytes of a character the terminal cannot
// show, such as 0x9B inside a box line's UTF-8.
TEST(ShownOnTerminal, HostTextAsEachTerminalShowsIt) {
    expect_shown(
        {
            {"CAF\xC3\x89", "CAF\xC3\x89", "CAF\xC9", "CAF\\xc3\\x89"},
            {"\xC2\xA0\xC3\xBF", "\xC2\xA0\xC3\xBF", "\xA0\xFF", "\\xc2\\xa0\\xc3\\xbf"},
            {"\\NO\xE2\x95\x9B"
             "31m",
             "\\NO\xE2\x95\x9B"
             "31m",
             "\\NO\\xe2\\x95\\x9b31m", "\\NO\\xe2\\x95\\x9b31m"},
            {"\xE2\x82\xAC", "\xE2\x82\xAC", "\\xe2\\x82\\xac", "\\xe2\\x82\\xac"},
            {"\xC2\x9B"
             "1m",
             "\\xc2\\x9b1m", "\\xc2\\x9b1m", "\\xc2\\x9b1m"},
            {"\x9B\x9D\xE9", "\\x9b\\x9d\\xe9", "\\x9b\\x9d\\xe9", "\\x9b\\x9d\\xe9"},
            {"a\x1B]0;T\x07", "a\\x1b]0;T\\x07", "a\\x1b]0;T\\x07", "a\\x1b]0;T\\x07"},
        },
        TextOrigin::kHost);
}

// Text the terminal itself typed (the command line) is in its own character set already.
TEST(ShownOnTerminal, TypedTextIsShownInTheTerminalsOwnSet) {
    expect_shown(
        {
            {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\\xc3\\xa9"},
            {"caf\xE9", "caf\\xe9", "caf\xE9", "caf\\xe9"},
            {"\x9B"
             "2J\x85",
             "\\x9b2J\\x85", "\\x9b2J\\x85", "\\x9b2J\\x85"},
            {"-\x1B[31m", "-\\x1b[31m", "-\\x1b[31m", "-\\x1b[31m"},
        },
        TextOrigin::kTerminal);
}

}  // namespace
}  // namespace jx
