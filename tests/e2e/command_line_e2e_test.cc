// End to end: the command line of the real program (--help, --version, wrong arguments, the
// refused -c of a login shell) and the locked menu started as a login shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/config_file.h"
#include "support/pty_session.h"

#ifndef JXLIST_VERSION
#error "JXLIST_VERSION must give the version the build passes to the program"
#endif

namespace jx::e2e {
namespace {

const std::string kRefused =
    "jxlist: -c COMMAND refused: a locked menu runs no command given to it\n";
const std::string kUsageLine =
    "Usage: jxlist [--locked] [--ascii] [--check [FILE]] | -c COMMAND [ARG...]\n"
    "Try 'jxlist --help' for more information.\n";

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
    options.arguments = c.args;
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
        EXPECT_EQ(run.err.substr(c.err.size()), kUsageLine) << run.err;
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
        // A wrong argument is echoed as the (UTF-8) terminal shows it without harm: its
        // letters as they are, controls and bytes that are no UTF-8 as \xNN.
        CommandLineCase{"WrongArgumentEchoedSafely",
                        "",
                        {"--caf\xC3\xA9\x1B]0;x\x07\x9B"
                         "2J\xE9"},
                        2,
                        "",
                        "jxlist: unknown option '--caf\xC3\xA9\\x1b]0;x\\x07\\x9b2J\\xe9'\n",
                        true},
        CommandLineCase{"WrongArgumentEchoedInAscii",
                        "",
                        {"--ascii", "caf\xC3\xA9"},
                        2,
                        "",
                        "jxlist: unexpected argument 'caf\\xc3\\xa9'\n",
                        true},
        // ssh user@host 'cmd' runs the login shell as "jxlist -c 'cmd'": /bin/sh runs it,
        // its output, its arguments and its exit status through.
        CommandLineCase{"CommandOfSsh",
                        "jxlist",
                        {"-c", "echo \"$0\" \"$1\"; echo oops >&2; exit 3", "a b", "c"},
                        3,
                        "a b c\n",
                        "oops\n",
                        false},
        CommandLineCase{
            "CommandOfALoginShell", "-jxlist", {"-c", "echo ran"}, 0, "ran\n", "", false},
        CommandLineCase{"CommandGluedToC",
                        "jxlist",
                        {"-cecho x"},
                        2,
                        "",
                        "jxlist: unknown option '-cecho x' (the command goes in an argument of "
                        "its own: -c COMMAND)\n",
                        true},
        CommandLineCase{"CommandMissing", "", {"-c"}, 2, "", "jxlist: -c needs a command\n", true},
        CommandLineCase{
            "CommandWhenLocked", "", {"--locked", "-c", "echo x"}, 2, "", kRefused, false},
        CommandLineCase{"CommandOfALockedLoginShell",
                        "-jxlist",
                        {"--locked", "-c", "true"},
                        2,
                        "",
                        kRefused,
                        false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// -c hands the process over to /bin/sh: a command that kills its shell kills the program.
TEST(CommandLineCommand, ASignalThatEndsTheShellEndsTheProgram) {
    SessionOptions options;
    options.arguments = {"-c", "kill -TERM $$"};
    PlainRun run = run_without_terminal(options, false, false);
    ASSERT_TRUE(run.status.ended);
    EXPECT_FALSE(run.status.exited);
    EXPECT_EQ(run.status.signal, 15);
}

// SHELL naming the program itself (its path, a link to it, or any file called jxlist) is
// /bin/sh for what -c starts; any other SHELL is left alone.
TEST(CommandLineCommand, ShellNamingTheProgramIsShForTheCommand) {
    TempDir dir;
    const std::string link = dir.path() + "/menu-shell";
    std::filesystem::create_symlink(program_under_test(), link);
    struct Case {
        std::string shell;
        std::string seen;
    } cases[] = {
        {program_under_test(), "/bin/sh"},
        {link, "/bin/sh"},
        {"/nowhere/jxlist", "/bin/sh"},
        {"/bin/bash", "/bin/bash"},
        {"/usr/bin/jxlist-not", "/usr/bin/jxlist-not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        SessionOptions options;
        options.environment = {"SHELL=" + c.shell};
        options.arguments = {"-c", "echo \"$SHELL\""};
        PlainRun run = run_without_terminal(options, false, false);
        EXPECT_EQ(run.out, c.seen + "\n");
        EXPECT_EQ(run.status.code, 0);
    }
}

// --check needs no terminal and touches no file: the report on standard output, its exit code
// 0 for a good file and 1 for a short one.
TEST(CommandLineCheck, ReportsWithoutATerminalAndChangesNothing) {
    TempDir dir;
    ConfigRecord record = session_config(dir.path(), {"sh -c true"});
    std::string good = test::config_bytes(record);
    dir.write_file("JxList.Cfg", good);
    SessionOptions options;
    options.working_dir = dir.path();
    options.arguments = {"--check"};
    PlainRun run = run_without_terminal(options, false, false);
    EXPECT_EQ(run.status.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out.substr(0, 6), "File: ") << run.out;
    EXPECT_NE(run.out.find("Slot 1: program \"sh -c true\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 13), "All is well.\n");
    EXPECT_EQ(run.err, "");

    dir.write_file("SHORT.CFG", "a\nb\n");
    options.arguments = {"--check", "SHORT.CFG"};
    run = run_without_terminal(options, false, false);
    EXPECT_EQ(run.status.code, 1);
    EXPECT_NE(run.out.find("the file is short: 2 lines"), std::string::npos) << run.out;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"JxList.Cfg", "SHORT.CFG"}));
    EXPECT_EQ(dir.read_file("JxList.Cfg"), good);
}

// The usage line after a wrong command line names the forms --help shows.
TEST(CommandLineUsage, TheErrorsUsageLineNamesTheFormsOfTheHelp) {
    SessionOptions help;
    help.arguments = {"--help"};
    SessionOptions wrong;
    wrong.arguments = {"--nope"};
    PlainRun shown = run_without_terminal(help, false, false);
    PlainRun refused = run_without_terminal(wrong, false, false);
    EXPECT_EQ(refused.err, "jxlist: unknown option '--nope'\n" + kUsageLine);
    for (const char* form : {"--locked", "--ascii", "--check [FILE]", "-c COMMAND [ARG...]"}) {
        EXPECT_NE(shown.out.find(form), std::string::npos) << form;
    }
}

// A script that stands in for the command interpreter: it notes every start in `log`.
std::string interpreter_script(const std::string& log) {
    return "#!/bin/sh\nprintf '[%s]\\n' \"$*\" >> '" + log + "'\n";
}

class LockedRun : public ::testing::Test {
  protected:
    LockedRun() {
        interpreter = dir.write_file("interpreter.sh", interpreter_script(dir.path() + "/started"));
        std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
        dir.write_file("JXLIST.CFG", test::config_bytes(session_config(dir.path(), {"first"})));
    }

    void start(const std::string& argv0, const std::vector<std::string>& args) {
        SessionOptions options;
        options.working_dir = dir.path();
        options.argv0 = argv0;
        options.arguments = args;
        options.environment = {"COMSPEC=" + interpreter};
        options.environment.insert(options.environment.end(), environment.begin(),
                                   environment.end());
        session = std::make_unique<PtySession>(options);
        ASSERT_TRUE(session->wait_for_text(23, 32, "Enter to continue")) << dump();
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return menu_waits(); })) << dump();
    }

    // The menu is drawn and waits with an empty selection.
    bool menu_waits() const {
        ScreenCursor c = session->cursor();
        return session->text(3, 33, 15) == "JX List Program" && session->text(19, 38, 3) == "?  " &&
               c.visible && c.row == 19 && c.col == 40;
    }

    std::string dump() const { return session->screen_text(); }

    TempDir dir;
    std::string interpreter;
    std::vector<std::string> environment;  // added to the session's, after COMSPEC
    std::unique_ptr<PtySession> session;
};

// Locked and started as a login shell: S, A and C draw the menu again and start nothing;
// a slot and Q work as usual.
TEST_F(LockedRun, LoginShellKeepsTheUserInTheMenu) {
    ASSERT_NO_FATAL_FAILURE(start("-jxlist", {"--locked"}));
    for (const char* selection : {"s", "S", "a", "A", "c", "C"}) {
        session->send(selection);
        ASSERT_TRUE(session->wait_until([&] { return session->cell(19, 40).text != " "; }));
        session->send("\r");
        ASSERT_TRUE(session->wait_until([&] { return menu_waits(); })) << selection << dump();
    }
    EXPECT_EQ(dir.read_file("started"), "");

    session->send("1\r");
    ASSERT_TRUE(session->wait_until([&] { return !dir.read_file("started").empty(); }));
    ASSERT_TRUE(session->wait_until([&] { return menu_waits(); })) << dump();
    EXPECT_EQ(dir.read_file("started"), "[-c first]\n");

    session->send("q\r");
    ASSERT_TRUE(session->wait_for_text(10, 23, "Good-Bye")) << dump();
    session->send("x");
    ExitStatus status = session->wait_exit();
    ASSERT_TRUE(status.ended);
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
}

// Without --locked a login shell's S starts the interpreter as usual.
TEST_F(LockedRun, LoginShellWithoutLockedOpensTheShell) {
    ASSERT_NO_FATAL_FAILURE(start("-jxlist", {}));
    session->send("s\r");
    ASSERT_TRUE(session->wait_until([&] { return !dir.read_file("started").empty(); }));
    ASSERT_TRUE(session->wait_until([&] { return menu_waits(); })) << dump();
    EXPECT_EQ(dir.read_file("started"), "[]\n");
}

// Started as the login shell (SHELL names the program), the programs of the menu get
// SHELL=/bin/sh, so that their $SHELL -c does not start the menu again; with --locked SHELL
// is left as it is.
TEST_F(LockedRun, ASlotsProgramGetsShWhenShellNamesTheProgram) {
    const std::string script = dir.write_file(
        "shell.sh", "#!/bin/sh\nprintf '%s\\n' \"$SHELL\" >> '" + dir.path() + "/started'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    environment = {"COMSPEC=" + script, std::string("SHELL=") + program_under_test()};
    ASSERT_NO_FATAL_FAILURE(start("-jxlist", {}));
    session->send("1\r");
    ASSERT_TRUE(session->wait_until([&] { return !dir.read_file("started").empty(); }));
    EXPECT_EQ(dir.read_file("started"), "/bin/sh\n");
}

TEST_F(LockedRun, ALockedMenuLeavesShellAsItIs) {
    const std::string script = dir.write_file(
        "shell.sh", "#!/bin/sh\nprintf '%s\\n' \"$SHELL\" >> '" + dir.path() + "/started'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    environment = {"COMSPEC=" + script, std::string("SHELL=") + program_under_test()};
    ASSERT_NO_FATAL_FAILURE(start("-jxlist", {"--locked"}));
    session->send("1\r");
    ASSERT_TRUE(session->wait_until([&] { return !dir.read_file("started").empty(); }));
    EXPECT_EQ(dir.read_file("started"), std::string(program_under_test()) + "\n");
}

}  // namespace
}  // namespace jx::e2e
