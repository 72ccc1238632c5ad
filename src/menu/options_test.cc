/*
 * Checks the command-line parser and the usage texts through their public functions. Two tables
 * drive the parser: one pairs argument lists with the options they must yield, the other with the
 * exact error message and whether the usage follows it. Each row is parsed by its own call and
 * compared on its own, so the order of the rows does not matter. The usage tests look for required
 * words, measure row lengths and check the closing pointer to --help.
 */
#include "menu/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace jx {
namespace {

// A row's `expected` names just the fields that differ from the defaults in Options, so it also
// demands that the others stay unset; `{}` stands for a plain start of the menu.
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
        {{"jxlist", "--check"}, {.check = true}},
        {{"jxlist", "--check", "menu.cfg"}, {.check = true, .check_file = "menu.cfg"}},
        {{"jxlist", "menu.cfg", "--check"}, {.check = true, .check_file = "menu.cfg"}},
        {{"jxlist", "--ascii", "--check", "--", "-x"},
         {.ascii = true, .check = true, .check_file = "-x"}},
        // What sshd hands a login shell, and what programs run as $SHELL -c.
        {{"jxlist", "-c", "scp -t /tmp"}, {.command = {{"scp -t /tmp"}}}},
        {{"-jxlist", "-c", "ls"}, {.command = {{"ls"}}}},
        {{"jxlist", "-c", ""}, {.command = {{""}}}},
        // Everything after the command is the command's: $0, $1 ...
        {{"jxlist", "-c", "echo \"$0\"", "a", "--locked", "-c"},
         {.command = {{"echo \"$0\"", "a", "--locked", "-c"}}}},
        {{"jxlist", "--ascii", "-c", "true"}, {.ascii = true, .command = {{"true"}}}},
    };
    for (const GoodCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        auto parsed = parse_options(c.args);
        // The message is streamed only when the assertion fails, so std::get<UsageError> is not
        // reached for a variant that holds Options, where it would throw. A failure leaves the
        // whole test, and the rows after it go unchecked.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed))
            << std::get<UsageError>(parsed).message;
        const Options& got = std::get<Options>(parsed);
        // Options has no operator==, so its fields are compared one at a time; a field added to it
        // needs its own line here or goes unchecked.
        EXPECT_EQ(got.help, c.expected.help);
        EXPECT_EQ(got.version, c.expected.version);
        EXPECT_EQ(got.locked, c.expected.locked);
        EXPECT_EQ(got.ascii, c.expected.ascii);
        EXPECT_EQ(got.check, c.expected.check);
        EXPECT_EQ(got.check_file, c.expected.check_file);
        // Tells an absent command from an empty one: `-c ""` must give a vector holding one empty
        // string, which does not equal an unset optional.
        EXPECT_EQ(got.command, c.expected.command);
    }
}

// Where a command line has several faults, `message` is about the first one: for `--locked x
// --bogus` it names 'x', not '--bogus'.
struct BadCase {
    std::vector<std::string> args;
    std::string message;
    bool show_usage;
};

TEST(ParseOptions, BadCommandLinesSayWhatIsWrong) {
    const std::string refused = "-c COMMAND refused: a locked menu runs no command given to it";
    // Opens with the quote that closes the option's name, so the rows that use it leave that quote
    // out: "unknown option '-cls" + glued.
    const std::string glued = "' (the command goes in an argument of its own: -c COMMAND)";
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
        {{"jxlist", "--check", "a", "b"}, "unexpected argument 'b'", true},
        {{"jxlist", "--", "--check"}, "unexpected argument '--check'", true},
        {{"jxlist", "--check", "a", "-c", "ls"}, "--check and -c cannot be used together", true},
        // A --check among -c's arguments is the command's: the operand before -c is wrong.
        {{"jxlist", "FILE", "-c", "echo hi", "--check"}, "unexpected argument 'FILE'", true},
        {{"jxlist", "-c"}, "-c needs a command", true},
        {{"jxlist", "--ascii", "-c"}, "-c needs a command", true},
        // A locked menu is no shell.
        {{"jxlist", "--locked", "-c", "ls"}, refused, false},
        {{"-jxlist", "--locked", "-c"}, refused, false},
        // sh takes no command glued to -c either.
        {{"jxlist", "-cls"}, "unknown option '-cls" + glued, true},
        {{"jxlist", "--locked", "-ctouch x"}, "unknown option '-ctouch x" + glued, true},
    };
    for (const BadCase& c : cases) {
        std::string line;
        // Brackets keep blanks and empty arguments visible in the trace: `-ctouch x` shows as
        // [-ctouch x], an empty argument as [].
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
    for (const char* needed :
         {"--locked", "--ascii", "--help", "--version", "--check [FILE]", "-c COMMAND [ARG...]",
          "JXLIST.CFG", "current directory", "129", "143", "255"}) {
        EXPECT_NE(usage.find(needed), std::string::npos) << needed;
    }
    // getline drops the newline, so the limit of 79 counts the row's own bytes and leaves the last
    // of eighty columns free.
    std::istringstream lines(usage);
    std::string row;
    while (std::getline(lines, row)) EXPECT_LE(row.size(), 79u) << row;
    EXPECT_EQ(usage.back(), '\n');
}

// A wrong command line gets one line of usage, which names every form, and the way to more.
TEST(UsageText, TheLineAfterAnErrorIsOneLineAndPointsToTheHelp) {
#ifdef _WIN32
    const std::string program = "jxlist.exe";
#else
    const std::string program = "jxlist";
#endif
    const std::string line = usage_line();
    // Two newlines, one after the usage and one after the pointer to --help. This must stop the
    // test on failure: with no newline at all, the substr of the remainder below would start past
    // the end and throw.
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 2) << line;
    const std::string first = line.substr(0, line.find('\n'));
    EXPECT_LE(first.size(), 79u);
    for (const std::string& needed :
         {"Usage: " + program + " ", std::string("--locked"), std::string("--ascii"),
          std::string("--check [FILE]"), std::string("-c COMMAND [ARG...]")}) {
        EXPECT_NE(first.find(needed), std::string::npos) << needed;
    }
    EXPECT_EQ(line.substr(first.size() + 1),
              "Try '" + program + " --help' for more information.\n");
}

}  // namespace
}  // namespace jx
