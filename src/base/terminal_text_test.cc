#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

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

// Text the terminal itself typed (the command line) is in its own character set already.
TEST(ShownOnTerminal, TypedTextIsShownInTheTerminalsOwnSet) {
    struct Case {
        std::string text;
        std::string utf8, latin1, ascii;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\\xc3\\xa9"},
        {"caf\xE9", "caf\\xe9", "caf\xE9", "caf\\xe9"},
        {"\x9B"
         "2J\x85",
         "\\x9b2J\\x85", "\\x9b2J\\x85", "\\x9b2J\\x85"},
        {"-\x1B[31m", "-\\x1b[31m", "-\\x1b[31m", "-\\x1b[31m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown_on_terminal(c.text, utf8_terminal(), TextOrigin::kTerminal), c.utf8);
        EXPECT_EQ(shown_on_terminal(c.text, latin1_terminal(), TextOrigin::kTerminal), c.latin1);
        EXPECT_EQ(shown_on_terminal(c.text, TerminalText{}, TextOrigin::kTerminal), c.ascii);
    }
}

}  // namespace
}  // namespace jx
