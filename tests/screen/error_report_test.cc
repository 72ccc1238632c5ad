// Whole runs and the error they end with, which the program reports on standard error
// once the terminal is restored: its number and what failed, for every end through the
// error trap and every error that no trap takes; nothing for the good-bye, the break and
// the way to the setup wizard. Out of memory anywhere is error 7.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/config_file.h"
#include "support/harness.h"

namespace jx::test {
namespace {

// A configuration with home drive C, home C:\JXLIST and slot 6.
ConfigRecord config_with_slot_6(const std::string& program, const std::string& directory) {
    // Both parameters are strings, so swapped arguments would still compile: the program comes
    // first here, although the slot's initializer names the directory first.
    return config_with({{6, {.directory = directory, .program = program}}});
}

// What failed, in host bytes: a text as it is, or a path below drive C's host root.
using Subject = std::function<std::string(const Harness&)>;
// The text is captured by value, so the subject stays valid after the argument is gone.
Subject as_is(std::string text) {
    return [text](const Harness&) { return text; };
}
// The host root belongs to one harness, and each case makes its own, so the path can be joined
// only when the result is compared. "/NO/SUCH" becomes that harness's root followed by /NO/SUCH.
Subject below_c(std::string path) {
    return [path](const Harness& h) { return h.root() + path; };
}

// A case without an error leaves the last two fields at their defaults, and they are then not
// compared. A case with an error that leaves host_errno at 0 does assert that no host error was
// recorded.
struct EndCase {
    const char* name;
    std::function<void(Harness&)> prepare;  // files and keys
    Next first;                             // the error trap armed
    int exit_code;                          // -1: still waiting for a key
    std::optional<int> error;               // the error the run ends with
    Subject subject = as_is("");            // what failed
    int host_errno = 0;                     // why, where a host call failed
};

TEST(EndError, NamesTheNumberAndWhatFailed) {
    const EndCase runs[] = {
        {"slot directory missing",
         [](Harness& h) {
             // The slot's directory must be missing while the configuration file is there: the
             // menu has to read slot 6 before the change of directory can fail.
             h.write_config(config_with_slot_6("WP", "\\NO\\SUCH"));
             h.term.type("6\r");
         },
         {ScreenId::kMainMenu},
         1,
         kPathNotFound,
         below_c("/NO/SUCH"),
         ENOENT},
        {"slot directory missing below one that is there, by its host names",
         [](Harness& h) {
             // Only the first part of the path exists, and in another letter case than the
             // configuration gives. The expected subject takes "Apps" from the host and keeps
             // "gone" as configured.
             h.make_dir("Apps");
             h.write_config(config_with_slot_6("WP", "\\apps\\gone"));
             h.term.type("6\r");
         },
         {ScreenId::kMainMenu},
         1,
         kPathNotFound,
         below_c("/Apps/gone"),
         ENOENT},
        {"slot directory missing on another drive",
         [](Harness& h) {
             // The root returned here is dropped; the subject below asks for it again by a second
             // call for the same drive.
             h.make_drive('E');
             h.write_config(config_with_slot_6("WP", "E:\\NO"));
             h.term.type("6\r");
         },
         {ScreenId::kMainMenu},
         1,
         kPathNotFound,
         [](const Harness& h) { return h.make_drive('E') + "/NO"; },
         ENOENT},
        {"command over 124 characters",
         [](Harness& h) {
             // One character over the limit of 124. The directory is the root, which exists, so
             // the length of the command is what fails.
             h.write_config(config_with_slot_6(std::string(125, 'a'), "\\"));
             h.term.type("6\r");
         },
         {ScreenId::kMainMenu},
         1,
         kIllegalFunctionCall,
         as_is(std::string(125, 'a'))},
        {"home directory missing",
         [](Harness& h) {
             h.app->config.home_drive = "C";
             // The single byte 0x82 must come back as the two UTF-8 bytes C3 A9 in the host path.
             // The hex escape ends at R, which is no hex digit; a letter from A to F there would
             // be taken into it.
             h.app->config.home_dir = "NOWH\x82RE";
         },
         {ScreenId::kReturnHome},
         1,
         kPathNotFound,
         below_c("/NOWH\xC3\xA9RE"),
         ENOENT},
        {"no configuration file at home either",
         [](Harness& h) {
             // No file is written, so the home to return to has to be set in memory.
             h.app->config.home_drive = "C";
             h.app->config.home_dir = "JXLIST";
         },
         {ScreenId::kMainMenu},
         1,
         kFileNotFound,
         below_c("/JXLIST/JXLIST.CFG")},
        {"interpreter that cannot be started",
         [](Harness& h) {
             h.write_config(config_with_slot_6("WP", "\\"));
             // Throwing from the run callback stands for a failed start, and the subject given
             // here must reach the end error unchanged.
             h.children.on_run = [](const ChildRun&) {
                 raise_error(kIllegalFunctionCall, "/no/such/shell");
             };
             h.term.type("6\r");
         },
         {ScreenId::kMainMenu},
         1,
         kIllegalFunctionCall,
         as_is("/no/such/shell")},
        {"good-bye",
         [](Harness& h) {
             h.write_config(config_with_slot_6("WP", "\\"));
             // This run also exits with 1, so the exit code alone does not tell a good-bye from a
             // trapped error.
             h.term.type("Q\rx");
         },
         {ScreenId::kMainMenu},
         1,
         std::nullopt},
        {"break",
         [](Harness& h) {
             h.write_config(config_with_slot_6("WP", "\\"));
             // Ctrl+C, followed later by a key for the break to wait for.
             h.term.type("\x03");
             h.term.type("x", 100);
         },
         {ScreenId::kMainMenu},
         0,
         std::nullopt},
        {"short configuration file, to the wizard",
         [](Harness& h) { h.write_raw_config({"ANN"}); },
         {ScreenId::kMainMenu},
         -1,
         std::nullopt},
    };
    for (const EndCase& run : runs) {
        SCOPED_TRACE(run.name);
        Harness h;
        run.prepare(h);
        EXPECT_EQ(h.run_from(run.first), run.exit_code);
        // Guards the dereferences below. A failed ASSERT leaves the whole test, so the cases after
        // it do not run.
        ASSERT_EQ(h.app->end_error.has_value(), run.error.has_value());
        if (!run.error) continue;
        EXPECT_EQ(h.app->end_error->number(), *run.error);
        EXPECT_EQ(h.app->end_error->subject(), run.subject(h));
        EXPECT_EQ(h.app->end_error->host_errno(), run.host_errno);
    }
}

// Calling run_system_from directly leaves the trap unarmed, hence exit code 255 where the same
// kind of failure gives 1 through run_from.
TEST(EndError, ErrorThatNoTrapTakesIsTheOneReported) {
    Harness h;
    h.app->config.home_dir = "NO_SUCH_DIR";
    // The delay matters: the report discards keys typed ahead, then waits for one.
    h.term.type("k", 100);
    EXPECT_EQ(run_system_from(*h.app, Next{ScreenId::kReturnHome}), 255);
    ASSERT_TRUE(h.app->end_error.has_value());
    EXPECT_EQ(h.app->end_error->number(), kPathNotFound);
    EXPECT_EQ(h.app->end_error->subject(), h.root() + "/NO_SUCH_DIR");
}

TEST(OutOfMemory, AnywhereIsError7ThroughTheTrap) {
    Harness h;
    h.write_config(config_with_slot_6("WP", "\\"));
    // A plain C++ exception, not raise_error: the run itself has to turn it into error 7.
    h.children.on_run = [](const ChildRun&) { throw std::bad_alloc(); };
    h.term.type("6\r");
    EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), 1);
    ASSERT_TRUE(h.app->end_error.has_value());
    EXPECT_EQ(h.app->end_error->number(), kOutOfMemory);
    h.console->flush();
    const std::string message = "Out of memory error. Make more memory available";
    int row = 1;
    while (row <= 25 && h.row_text(row).find(message) == std::string::npos) ++row;
    // The search stops at row 26 when no row holds the message, so this check must come before the
    // row is used below.
    ASSERT_LE(row, 25) << h.text();
    // find counts from 0 and screen columns from 1: a message at offset 0 is checked at column 1.
    // 0x0C is light red on black.
    EXPECT_EQ(h.term.shown().cell(row, static_cast<int>(h.row_text(row).find(message)) + 1).attr,
              0x0C);
}

TEST(OutOfMemory, BeforeTheTrapIsArmedIsReportedAsUntrapped) {
    Harness h;
    h.write_config(config_with_slot_6("WP", "\\"));
    h.children.on_run = [](const ChildRun&) { throw std::bad_alloc(); };
    h.term.type("6\r");
    h.term.type("k", 100);
    EXPECT_EQ(run_system_from(*h.app, Next{ScreenId::kMainMenu}), 255);
    ASSERT_TRUE(h.app->end_error.has_value());
    EXPECT_EQ(h.app->end_error->number(), kOutOfMemory);
    h.console->flush();
    // The untrapped report has its own wording, different from the trap's "Out of memory error."
    EXPECT_NE(h.text().find("Out of memory in module JXLIST"), std::string::npos) << h.text();
}

}  // namespace
}  // namespace jx::test
