// Tests of command lines through the command interpreter: the interpreter, the arguments,
// the length limit and the lookup of the first word.
#include "platform/command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "menu/run_command.h"
#include "support/harness.h"
#include "support/test_support.h"

namespace jx::test {
namespace {

using jx::test::error_of;

class CommandTest : public ::testing::Test {
  protected:
    // Writes a file below drive C's root, executable or not.
    void make_file(const std::string& relative, bool executable) {
        h.write(relative, "#!/bin/sh\n");
        auto perms = executable
                         ? std::filesystem::perms::owner_all
                         : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
        std::filesystem::permissions(h.root() + "/" + relative, perms);
    }

    void run(std::string_view line) { run_command(*h.console, h.children, *h.drives, line); }

    // The command line the interpreter was given by the last run.
    std::string handed_on() {
        EXPECT_EQ(h.children.runs.size(), 1u);
        if (h.children.runs.empty()) return {};
        const std::vector<std::string>& args = h.children.runs.back().args;
        EXPECT_EQ(args.size(), 2u);
        EXPECT_EQ(args.front(), kLineSwitch);
        return args.back();
    }

    Harness h;
};

TEST_F(CommandTest, InterpreterIsComspecWhenSetAndNotEmpty) {
    struct Case {
        const char* comspec;  // nullptr: not set
        const char* program;
    };
    const std::string fallback(kDefaultInterpreter);
    for (const Case& c : {Case{nullptr, fallback.c_str()}, Case{"", fallback.c_str()},
                          Case{"/usr/bin/bash", "/usr/bin/bash"}}) {
        SCOPED_TRACE(c.comspec == nullptr ? "unset" : c.comspec);
        h.children.runs.clear();
        h.children.env.clear();
        if (c.comspec != nullptr) h.children.env["COMSPEC"] = c.comspec;
        run("WP FILE");
        ASSERT_EQ(h.children.runs.size(), 1u);
        EXPECT_EQ(h.children.runs[0].program, c.program);
        EXPECT_EQ(h.children.runs[0].args,
                  (std::vector<std::string>{std::string(kLineSwitch), "WP FILE"}));
        EXPECT_EQ(h.children.runs[0].dir, h.home());
    }
}

TEST_F(CommandTest, EmptyLineStartsTheInterpreterWithoutArguments) {
    h.children.env["COMSPEC"] = "/bin/bash";
    run_shell(*h.console, h.children, *h.drives);
    ASSERT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(h.children.runs[0].program, "/bin/bash");
    EXPECT_TRUE(h.children.runs[0].args.empty());
}

TEST_F(CommandTest, RunsInTheCurrentDirectoryOfTheCurrentDrive) {
    h.make_dir("Games/Old");
    h.drives->change_dir("\\GAMES\\OLD");
    run("X");
    ASSERT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(h.children.runs[0].dir, h.root() + "/Games/Old");
}

TEST_F(CommandTest, LineOf124CharactersRunsAndOf125IsError5WithNothingStarted) {
    EXPECT_EQ(error_of([&] { run(std::string(124, 'A')); }), 0);
    EXPECT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(h.term.hand_overs(), 1);

    EXPECT_EQ(error_of([&] { run(std::string(125, 'A')); }), kIllegalFunctionCall);
    EXPECT_EQ(h.children.runs.size(), 1u);
    EXPECT_EQ(h.term.hand_overs(), 1);
}

TEST_F(CommandTest, FirstWordNamesTheExecutableWithoutRegardToCase) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX programs: permission bits, ./, colons in PATH";
#endif
    make_file("JXLIST/wp", true);
    make_file("JXLIST/notes", false);
    make_file("JXLIST/Both", true);
    make_file("bin/Vim", true);
    make_file("bin/notes", true);
    make_file("bin/both", true);
    make_file("usr/ED", true);
    h.make_dir("bin/DIRPROG");
    make_file("usr/dirprog", true);
    make_file("JXLIST/calc", false);
    make_file("JXLIST/CALC", true);
    h.make_dir("JXLIST/edit");
    make_file("JXLIST/Edit", true);
    make_file("JXLIST/caf\xC3\xA9", true);  // "café" on the host
    make_file("bin/Na\xC3\xAFve", true);    // "Naïve"
    struct Case {
        std::string line;
        std::string handed_on;
    };
    const std::vector<Case> cases = {
        {"WP FILE.TXT", "./wp FILE.TXT"},  // in the current directory
        {"VIM  a  b ", "Vim  a  b "},      // in PATH, the rest unchanged
        {"ed", "ED"},                      // in the second PATH directory
        {"NOTES", "notes"},                // not executable here, so PATH's
        {"BOTH x", "./Both x"},            // the current directory comes first
        {"DIRPROG", "dirprog"},            // a directory is no program
        {"  wp", "  ./wp"},                // leading blanks stay
        {"NOSUCH ARG", "NOSUCH ARG"},      // not found: handed on as it is
        {"BIN/VIM", "BIN/VIM"},            // a path is the interpreter's business
        {"WP\x82", "WP\xC3\xA9"},          // code page 437 to host bytes
        {"calc", "./CALC"},                // an exact-case data file hides nothing
        {"edit", "./Edit"},                // nor does an exact-case directory
        // Folded as code page 437 folds: CAFÉ names café, naïve names Naïve.
        {"CAF\x90 X", "./caf\xC3\xA9 X"},
        {"NA\x8B"
         "VE",
         "Na\xC3\xAF"
         "ve"},
    };
    h.children.env["PATH"] = h.root() + "/bin::" + h.root() + "/usr";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        h.children.runs.clear();
        run(c.line);
        EXPECT_EQ(handed_on(), c.handed_on);
    }
}

TEST_F(CommandTest, RelativePathDirectoriesAreTakenFromTheCurrentDirectory) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX programs: permission bits (Windows: PathextNamesTheProgram...)";
#endif
    make_file("JXLIST/tools/Calc", true);
    h.children.env["PATH"] = "tools";
    run("CALC 1+1");
    EXPECT_EQ(handed_on(), "Calc 1+1");
}

#ifdef _WIN32
// Windows: a word without an extension names a file with one of PATHEXT's, tried in
// PATHEXT's order in each directory (the current one first, then PATH's, separated by
// semicolons, relative ones below the current directory), without regard to case.
TEST_F(CommandTest, PathextNamesTheProgramWithoutRegardToCase) {
    const char* const saved = std::getenv("PATHEXT");
    const std::string old = saved != nullptr ? saved : "";
    ASSERT_EQ(_putenv_s("PATHEXT", ".COM;.EXE;.BAT"), 0);
    h.write("JXLIST/wp.exe", "");
    h.write("JXLIST/wp.bat", "");
    h.write("JXLIST/notes", "");  // no extension: no program
    h.write("JXLIST/tools/Calc.Bat", "");
    h.write("bin/Vim.EXE", "");
    h.write("bin/notes.com", "");
    h.write("bin/wp.com", "");
    h.write("usr/ED.BAT", "");
    h.write("bin/readme.txt", "");
    h.make_dir("bin/DIRPROG.EXE");
    h.write("usr/dirprog.exe", "");
    h.write("opt/Pager.com", "");
    struct Case {
        std::string line;
        std::string handed_on;
    };
    const std::vector<Case> cases = {
        {"WP FILE.TXT", ".\\wp.exe FILE.TXT"},  // here first, .EXE before .BAT
        {"wp.bat x", ".\\wp.bat x"},            // an extension given is the file's
        {"VIM  a  b ", "Vim.EXE  a  b "},       // along PATH, the rest unchanged
        {"ed", "ED.BAT"},                       // in the second PATH directory
        {"NOTES", "notes.com"},                 // no extension here, so PATH's
        {"calc 1+1", "Calc.Bat 1+1"},           // a relative PATH entry
        {"DIRPROG", "dirprog.exe"},             // a directory is no program
        {"README", "README"},                   // not in PATHEXT: handed on as it is
        {"readme.txt", "readme.txt"},           // an extension given is taken as it is
        {"pager", "Pager.com"},                 // an entry from the root of the drive
        {"NOSUCH ARG", "NOSUCH ARG"},
    };
    ASSERT_EQ(h.root()[1], ':');
    h.children.env["PATH"] =
        h.root() + "/bin;;\"" + h.root() + "/usr\";tools;" + h.root().substr(2) + "\\opt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        h.children.runs.clear();
        run(c.line);
        EXPECT_EQ(handed_on(), c.handed_on);
    }
    _putenv_s("PATHEXT", old.c_str());
}
#endif

}  // namespace
}  // namespace jx::test
