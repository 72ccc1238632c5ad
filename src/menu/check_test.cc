/*
 * Runs the configuration check against a real directory tree and compares its report, error line
 * and exit code with literal text, so a change of wording in the check has to be made here as
 * well. A test writes a configuration file into HOME and calls the fixture's check(), which serves
 * the tree as drive C and replaces its changing path by a fixed mark. The tree is built anew for
 * each test, but the cases of a table share it and write over the same file one after another.
 */
#include "menu/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "support/config_file.h"
#include "support/test_support.h"

namespace jx {
namespace {

using test::config_bytes;
using test::config_record;
using test::raw_config_bytes;

// Drive C is a temporary tree: the home directory HOME holds the file and the directory bin
// with the program tool; the directory PATH is the search path, holding onpath and MiXed.
class CheckTest : public ::testing::Test {
  protected:
    CheckTest() {
        c.make_dir("HOME/bin");
        c.make_dir("PATH");
        // The files need the execute permission: the check accepts a program given as a path only
        // when the host calls it executable. MiXed is there for the search that ignores letter
        // case.
        for (const char* program : {"HOME/bin/tool", "PATH/onpath", "PATH/MiXed"}) {
            std::filesystem::permissions(c.write_file(program, "#!/bin/sh\n"),
                                         std::filesystem::perms::owner_all);
        }
    }

    // The home directory and three slots: a program in its directory, one on PATH, a shell.
    static ConfigRecord good_record() {
        // Each slot takes another way through the check. Slot 1's directory is relative and so
        // taken below the home directory. Slot 2 starts in the root, which has no onpath, so the
        // search goes on to PATH. Slot 3 has no program, and its lower-case directory must still
        // find HOME. The slots from 4 on stay empty.
        ConfigRecord record =
            config_record({.user_name = "Ann",
                           .home_drive = "C",
                           .home_dir = "\\HOME",
                           .slots = {{1, {.directory = "bin", .program = "tool -x"}},
                                     {2, {.directory = "\\", .program = "onpath a b"}},
                                     {3, {.directory = "\\home", .program = ""}}}});
        return record;
    }

    // The check run in the home directory, on FILE when it is not empty; every host path of
    // drive C in what it says shows as "<C>".
    CheckResult check(const std::string& file = "", bool locked = false) {
        CheckResult result = check_configuration({.fs = *fs,
                                                  .roots =
                                                      [this](char letter) {
                                                          // Any other letter has no root, which means the
                                                          // drive does not exist.
                                                          return letter == 'C'
                                                                     ? std::optional(c.path())
                                                                     : std::nullopt;
                                                      },
                                                  .start_dir = c.path() + "/HOME",
                                                  .file = file,
                                                  .path_value = c.path() + "/PATH",
                                                  .shown = {.utf8 = true},
                                                  .locked = locked});
        // The temporary path differs from run to run, so both texts are rewritten before a test
        // compares them.
        for (std::string* text : {&result.report, &result.error}) {
            // The search starts from the front again each time. It ends because "<C>" has no slash
            // and so can never bring the path back: every round removes one occurrence.
            for (std::size_t at; (at = text->find(c.path())) != std::string::npos;) {
                text->replace(at, c.path().size(), "<C>");
            }
        }
        return result;
    }

    test::TempDir c;
    // The real file system, so permissions, the FIFO and the reasons for a failed open are the
    // system's own.
    std::unique_ptr<HostFs> fs = make_real_host_fs();
};

std::string empty_slots(int from) {
    std::string lines;
    // The last slot, 12, has to agree with ConfigRecord::kSlots, where the check's own loop stops.
    // From 4 this gives nine lines.
    for (int k = from; k <= 12; ++k) lines += "Slot " + std::to_string(k) + ": empty\n";
    return lines;
}

TEST_F(CheckTest, AGoodFileIsReportedSlotBySlot) {
    // The lower-case name must be found when no file is named, and the report shows it as it is on
    // disk.
    c.write_file("HOME/jxlist.cfg", config_bytes(good_record()));
    CheckResult result = check();
    // Compared as a whole, so an extra line, a missing one or another order fails here; the table
    // test below looks for parts only.
    EXPECT_EQ(result.report,
              "File: <C>/HOME/jxlist.cfg\n"
              "User name: Ann\n"
              "Home drive: C (<C>)\n"
              "Home directory: \\HOME\n"
              "  exists: <C>/HOME\n"
              "Slot 1: program \"tool -x\", directory \"bin\"\n"
              "  directory: <C>/HOME/bin\n"
              "  program: <C>/HOME/bin/tool\n"
              "Slot 2: program \"onpath a b\", directory \"\\\"\n"
              "  directory: <C>\n"
              "  program: <C>/PATH/onpath\n"
              "Slot 3: no program, directory \"\\home\"\n"
              "  directory: <C>/HOME\n"
              "  no program: an interactive shell\n" +
                  empty_slots(4) + "All is well.\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.code, 0);
}

// Each case changes the good file; the report holds each of `says`, in order.
TEST_F(CheckTest, WhatIsWrongAndWhatIsOddIsSaid) {
    struct Case {
        const char* label;
        // A function, so that each case can start from a good record of its own and change it in
        // steps.
        std::function<std::string()> file;  // the bytes of HOME/JXLIST.CFG
        // Each text is looked for after the end of the one before, so the order matters and other
        // lines may stand between them.
        std::vector<std::string> says;
        // Stays 0 when there are only warnings; a single problem makes it 1.
        int code;
    } cases[] = {
        {"line feed line ends",
         [] {
             std::string bytes = config_bytes(good_record());
             // Without the carriage returns the lines end in line feeds alone.
             std::erase(bytes, '\r');
             return bytes;
         },
         {"  program: <C>/PATH/onpath\n",
          "warning: the lines end in line feeds alone; the menu reads them so, and a save "
          "writes CR LF\nAll is well.\n"},
         0},
        {"short file",
         [] {
             // Lines and values are counted apart: the comma splits "a,b" into two values, so 7
             // lines hold 8 of the 27 needed.
             return raw_config_bytes({"Ann", "C", "\\HOME", "a,b", "x", "y", "z"});
         },
         {"  error: the file is short: 7 lines holding 8 values, the menu needs 27 (it would "
          "start the setup wizard, whose save replaces the file)\n1 problem found.\n"},
         1},
        {"short file of line feeds",
         [] { return std::string("Ann\nC\n\\HOME\nprog"); },
         {"  error: the file is short: 4 lines holding 4 values, the menu needs 27",
          "warning: the lines end in line feeds alone"},
         1},
        {"missing directories",
         [] {
             ConfigRecord record = good_record();
             // Drive and root are still reached before this directory fails, so slot 1's "bin" is
             // looked for in the root, where there is none. With slot 2 that makes three problems;
             // slot 3 starts from the root anyway and is found.
             record.home_dir = "\\gone";
             record.slot(2).directory = "\\nowhere";
             return config_bytes(record);
         },
         {"  error: the home drive or directory: missing (the menu ends at its first return "
          "home)\n",
          // Slot 1 is looked for where the way home ended.
          "  error: directory: missing (taken below the home directory)\n",
          "Slot 2: program \"onpath a b\", directory \"\\nowhere\"\n"
          "  error: directory: missing (taken below the root of the home drive)\n",
          "3 problems found.\n"},
         1},
        {"program not found, and one only in another letter case",
         [] {
             ConfigRecord record = good_record();
             // Only the first word is looked for, so the message names "nothere" without its
             // argument. "mixed" matches MiXed on PATH and is reported by its name on disk, which
             // leaves one problem.
             record.slot(1).program = "nothere -x";
             record.slot(2).program = "mixed";
             return config_bytes(record);
         },
         {"  error: program \"nothere\": not found in the slot's directory or on PATH\n",
          "  program: <C>/PATH/MiXed\n", "1 problem found.\n"},
         1},
        {"a program given as a path",
         [] {
             ConfigRecord record = good_record();
             // A word with a slash is taken as a path and not searched for on PATH. "./tool" is
             // joined to slot 1's directory as written, hence "bin/./tool", and "PATH/onpath" is
             // joined to the root of drive C. A leading slash means the host's root, not the
             // drive's.
             record.slot(1).program = "./tool";
             record.slot(2).program = "PATH/onpath";
             record.slot(4) = {.directory = "\\", .program = "/PATH/none"};
             return config_bytes(record);
         },
         {"  program: <C>/HOME/bin/./tool\n", "  program: <C>/PATH/onpath\n",
          "  error: program \"/PATH/none\": not found"},
         1},
        {"text that looks like UTF-8",
         [] {
             ConfigRecord record = good_record();
             record.slot(2).program = "onpath caf\xC3\xA9";
             return config_bytes(record);
         },
         // Shown as the code page 437 text it is read as.
         {"Slot 2: program \"onpath caf\u251C\u2310\"",
          "warning: line 5 holds text that looks like UTF-8; the file is read as code page "
          "437\nAll is well.\n"},
         0},
        {"an escape in a program name",
         [] {
             ConfigRecord record = good_record();
             // A terminal would obey this sequence and change its window title, so the report has
             // to spell the control bytes out. The first word is still "onpath", which is found,
             // so nothing is wrong.
             record.slot(2).program = "onpath \x1b]0;owned\x07";
             return config_bytes(record);
         },
         {"Slot 2: program \"onpath \\x1b]0;owned\\x07\"", "All is well.\n"},
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        c.write_file("HOME/JXLIST.CFG", test.file());
        CheckResult result = check();
        std::size_t at = 0;
        for (const std::string& said : test.says) {
            std::size_t found = result.report.find(said, at);
            // Has to stop the case here: with nothing found, the next start position would be
            // worked out from npos.
            ASSERT_NE(found, std::string::npos) << said << "\nin\n" << result.report;
            at = found + said.size();
        }
        // Asked of every case, not just the one with the escape.
        EXPECT_EQ(result.report.find('\x1b'), std::string::npos);
        // A short file counts as a problem within the report, not as a file that cannot be read.
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.code, test.code);
    }
}

// A file that cannot be read: the system's reason on standard error, nothing on standard
// output.
TEST_F(CheckTest, AFileThatCannotBeReadIsAnError) {
    // Under this name it is not taken for JXLIST.CFG, so the first case finds none.
    c.write_file("HOME/other.cfg", config_bytes(good_record()));
    struct Case {
        const char* label;
        // Empty means the search for JXLIST.CFG in any letter case. A name given here is a host
        // path and must match exactly, so OTHER.CFG does not find other.cfg.
        std::string file;
        std::string error;
    } cases[] = {
        {"no JXLIST.CFG here", "",
         "no JXLIST.CFG in <C>/HOME (any letter case; --check FILE checks another file)"},
        {"a missing FILE", "missing.cfg",
         "cannot read <C>/HOME/missing.cfg: No such file or directory"},
        {"a directory as FILE", "bin", "cannot read <C>/HOME/bin: Is a directory"},
        {"a FILE given in another case", "OTHER.CFG",
         "cannot read <C>/HOME/OTHER.CFG: No such file or directory"},
        {"a FIFO as FILE", "fifo", "cannot read <C>/HOME/fifo: not a regular file"},
    };
    // A plain open of a FIFO for reading waits until someone writes to it, so the check must
    // refuse it without waiting, or this test would hang.
    ASSERT_EQ(mkfifo((c.path() + "/HOME/fifo").c_str(), 0600), 0);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        CheckResult result = check(test.file);
        EXPECT_EQ(result.error, test.error);
        // The report already held its "File:" line when the read failed; it is cleared so that
        // only the error remains.
        EXPECT_EQ(result.report, "");
        EXPECT_EQ(result.code, 1);
    }
    // An absolute path is used as it stands, not joined to the start directory.
    CheckResult named = check(c.path() + "/HOME/other.cfg");
    EXPECT_EQ(named.code, 0) << named.report;
    // The expected first line is 25 characters long, its line feed included.
    EXPECT_EQ(named.report.substr(0, 25), "File: <C>/HOME/other.cfg\n");
}

// Locked, a slot without a program is the empty-slot notice and a short file ends the
// program: the report says what the locked menu does, not what the open one would.
TEST_F(CheckTest, ALockedMenuIsReportedAsItRuns) {
    c.write_file("HOME/JXLIST.CFG", config_bytes(good_record()));
    // Both runs read the same file, so the locked flag alone accounts for the difference at slot
    // 3, which has a directory and no program.
    CheckResult open = check("", false);
    CheckResult locked = check("", true);
    EXPECT_NE(open.report.find("  no program: an interactive shell\n"), std::string::npos)
        << open.report;
    EXPECT_NE(locked.report.find("  no program: the empty-slot notice (a locked menu opens no "
                                 "shell)\n"),
              std::string::npos)
        << locked.report;
    // A slot that only shows the notice is not a problem.
    EXPECT_EQ(locked.code, 0);

    // Three values of 27, so the read ends early and the report has to say what the menu would do
    // then.
    c.write_file("HOME/JXLIST.CFG", raw_config_bytes({"Ann", "C", "\\HOME"}));
    locked = check("", true);
    EXPECT_NE(locked.report.find("(the locked menu ends with error 62)"), std::string::npos)
        << locked.report;
    EXPECT_EQ(locked.report.find("wizard"), std::string::npos) << locked.report;
    EXPECT_EQ(locked.code, 1);
}

// The check reads and never writes: the files and the directory stay as they were.
TEST_F(CheckTest, TouchesNoFile) {
    // A short file is the case where the menu would offer the wizard, whose save replaces the
    // file; the check must only report that.
    std::string bytes = raw_config_bytes({"Ann", "C"});
    c.write_file("HOME/JXLIST.CFG", bytes);
    // A directory's time changes when an entry is added, removed or renamed in it, so this would
    // show a file left behind or swapped in, which comparing the contents alone could miss.
    auto before = std::filesystem::last_write_time(c.path() + "/HOME");
    EXPECT_EQ(check().code, 1);
    EXPECT_EQ(c.read_file("HOME/JXLIST.CFG"), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(c.path() + "/HOME"), before);
}

}  // namespace
}  // namespace jx
