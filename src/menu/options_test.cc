#include "menu/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace jx {
namespace {

struct GoodCase {
    std::vector<std::string> args;
    Options expected;
};

TEST(ParseOptions, GoodCommandLines) {
    const GoodCase cases[] = {
        {{"jxlist"}, {}},
        {{"/usr/bin/jxlist"}, {}},
        {{"-jxlist"}, {}},  // started by login(1) as a login shell
        {{"-jxlist", "--locked"}, {.locked = true}},
        {{"jxlist", "--help"}, {.help = true}},
        {{"jxlist", "-h"}, {.help = true}},
        {{"jxlist", "--version"}, {.version = true}},
        {{"jxlist", "--ascii"}, {.ascii = true}},
        {{"jxlist", "--ascii", "--locked"}, {.locked = true, .ascii = true}},
        {{"jxlist", "--locked", "--locked"}, {.locked = true}},
        {{"jxlist", "--locked", "--"}, {.locked = true}},
        {{"jxlist", "--version", "--help"}, {.help = true, .version = true}},
    };
    for (const GoodCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        auto parsed = parse_options(c.args);
        ASSERT_TRUE(std::holds_alternative<Options>(parsed))
            << std::get<UsageError>(parsed).message;
        const Options& got = std::get<Options>(parsed);
        EXPECT_EQ(got.help, c.expected.help);
        EXPECT_EQ(got.version, c.expected.version);
        EXPECT_EQ(got.locked, c.expected.locked);
        EXPECT_EQ(got.ascii, c.expected.ascii);
    }
}

struct BadCase {
    std::vector<std::string> args;
    std::string message;
    bool show_usage;
};

TEST(ParseOptions, BadCommandLinesSayWhatIsWrong) {
    const std::string refused =
        "-c COMMAND refused: jxlist is a menu and runs no command given to it";
    const BadCase cases[] = {
        {{"jxlist", "--bogus"}, "unknown option '--bogus'", true},
        {{"jxlist", "-x"}, "unknown option '-x'", true},
        {{"jxlist", "--help=yes"}, "unknown option '--help=yes'", true},
        {{"jxlist", "--lock"}, "unknown option '--lock'", true},
        {{"jxlist", "-lc", "ls"}, "unknown option '-lc'", true},
        {{"jxlist", "menu.cfg"}, "unexpected argument 'menu.cfg'", true},
        {{"jxlist", "-"}, "unexpected argument '-'", true},
        {{"jxlist", ""}, "unexpected argument ''", true},
        {{"jxlist", "--", "--locked"}, "unexpected argument '--locked'", true},
        {{"jxlist", "--locked", "x", "--bogus"}, "unexpected argument 'x'", true},
        // A help request does not hide a wrong command line.
        {{"jxlist", "--help", "--bogus"}, "unknown option '--bogus'", true},
        // ssh and scp run a login shell's command as "-c COMMAND".
        {{"jxlist", "-c", "scp -t /tmp"}, refused, false},
        {{"-jxlist", "-c", "ls"}, refused, false},
        {{"jxlist", "--locked", "-c", "ls"}, refused, false},
        {{"jxlist", "-c"}, refused, false},
        {{"jxlist", "-cls"}, refused, false},
        {{"jxlist", "--locked", "-ctouch x"}, refused, false},
    };
    for (const BadCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += "[" + a + "] ";
        SCOPED_TRACE(line);
        auto parsed = parse_options(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_EQ(std::get<UsageError>(parsed).message, c.message);
        EXPECT_EQ(std::get<UsageError>(parsed).show_usage, c.show_usage);
    }
}

TEST(UsageText, NamesEveryOptionTheFileAndTheExitCodesInEightyColumns) {
    const std::string usage = usage_text();
    for (const char* needed : {"--locked", "--ascii", "--help", "--version", "JXLIST.CFG",
                               "current directory", "129", "143", "255"}) {
        EXPECT_NE(usage.find(needed), std::string::npos) << needed;
    }
    std::istringstream lines(usage);
    std::string row;
    while (std::getline(lines, row)) EXPECT_LE(row.size(), 79u) << row;
    EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace jx
