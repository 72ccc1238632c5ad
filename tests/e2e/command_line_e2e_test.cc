// End to end: the command line of the real program (--help, --version, wrong arguments, the
// refused -c of a login shell).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_session.h"

#ifndef JXLIST_VERSION
#error "JXLIST_VERSION must give the version the build passes to the program"
#endif

namespace jx::e2e {
namespace {

const std::string kRefused =
    "jxlist: -c COMMAND refused: jxlist is a menu and runs no command given to it\n";

struct CommandLineCase {
    const char* name;
    std::string argv0;  // empty: the binary's path
    std::vector<std::string> args;
    int code;
    std::string out_begins;  // what standard output begins with ("" : nothing at all)
    std::string err;         // standard error exactly, or its first line when usage follows
    bool usage_on_err;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Without a terminal at all: none of these needs one, and none touches a file.
TEST_P(CommandLine, PrintsAndExitsWithItsCode) {
    const CommandLineCase& c = GetParam();
    TempDir dir;
    SessionOptions options;
    options.working_dir = dir.path();
    options.argv0 = c.argv0;
    options.args = c.args;
    PlainRun run = run_without_terminal(options, false, false);
    ASSERT_TRUE(run.status.ended);
    ASSERT_TRUE(run.status.exited) << "killed by signal " << run.status.signal;
    EXPECT_EQ(run.status.code, c.code);
    if (c.out_begins.empty()) {
        EXPECT_EQ(run.out, "");
    } else {
        EXPECT_EQ(run.out.substr(0, c.out_begins.size()), c.out_begins) << run.out;
    }
    if (c.usage_on_err) {
        ASSERT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
        EXPECT_EQ(run.err.substr(c.err.size(), 14), "Usage: jxlist ") << run.err;
    } else {
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Program, CommandLine,
    ::testing::Values(
        CommandLineCase{"Help", "", {"--help"}, 0, "Usage: jxlist ", "", false},
        CommandLineCase{"ShortHelp", "", {"-h"}, 0, "Usage: jxlist ", "", false},
        CommandLineCase{"Version", "", {"--version"}, 0, "jxlist " JXLIST_VERSION "\n", "", false},
        CommandLineCase{
            "UnknownOption", "", {"--bogus"}, 2, "", "jxlist: unknown option '--bogus'\n", true},
        CommandLineCase{"Operand",
                        "",
                        {"JXLIST.CFG"},
                        2,
                        "",
                        "jxlist: unexpected argument 'JXLIST.CFG'\n",
                        true},
        CommandLineCase{"HelpWithAWrongOption",
                        "",
                        {"--help", "-x"},
                        2,
                        "",
                        "jxlist: unknown option '-x'\n",
                        true},
        // ssh user@host 'touch x' runs the login shell as "jxlist -c 'touch x'".
        CommandLineCase{"CommandOfSsh", "jxlist", {"-c", "touch x"}, 2, "", kRefused, false},
        CommandLineCase{
            "CommandOfALoginShell", "-jxlist", {"-c", "touch x"}, 2, "", kRefused, false},
        CommandLineCase{
            "CommandWhenLocked", "", {"--locked", "-c", "touch x"}, 2, "", kRefused, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The usage of --help and of a wrong command line are one and the same text.
TEST(CommandLineUsage, HelpAndErrorShowTheSameUsage) {
    SessionOptions help;
    help.args = {"--help"};
    SessionOptions wrong;
    wrong.args = {"--nope"};
    PlainRun shown = run_without_terminal(help, false, false);
    PlainRun refused = run_without_terminal(wrong, false, false);
    const std::string first_line = "jxlist: unknown option '--nope'\n";
    ASSERT_EQ(refused.err.substr(0, first_line.size()), first_line);
    EXPECT_EQ(refused.err.substr(first_line.size()), shown.out);
}

}  // namespace
}  // namespace jx::e2e
