// Screen tests of a locked run, a kiosk: no interactive interpreter and no setup wizard, each
// case beside the same run unlocked.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/harness.h"

namespace jx::test {
namespace {

// The configuration of these tests: slot 6 runs "prog", slot 8 has a directory and no
// program, home C:\JXLIST.
ConfigRecord kiosk_record() {
    return config_with(
        {{6, {.directory = "DOS", .program = "prog"}}, {8, {.directory = "DOS", .program = ""}}});
}

bool shows(const Harness& h, const std::string& text) {
    return h.text().find(text) != std::string::npos;
}

struct LockedCase {
    std::string what;
    std::function<void(Harness&)> prepare;  // files and keys
    bool locked;
    int exit_code;                 // -1: still running when the keys ran out
    std::size_t runs;              // children started
    std::string shown;             // a text the screen shows at the end
    std::optional<int> end_error;  // the error reported on standard error
};

TEST(LockedScreen, NoInterpreterAndNoWizard) {
    auto with_file = [](Harness& h) {
        h.make_dir("DOS");
        h.write_config(kiosk_record());
    };
    const std::string menu = "Your Selection";
    const std::string notice = "NO PROGRAMS LISTED IN THIS FIELD";
    const std::string wizard = "Enter your name";
    const std::string not_found = "File not found...Please check your setup";
    const std::vector<LockedCase> cases = {
        {"S draws the menu again",
         [&](Harness& h) {
             with_file(h);
             h.term.type("\rS\r");
         },
         true, -1, 0, menu, std::nullopt},
        {"S unlocked opens the interpreter",
         [&](Harness& h) {
             with_file(h);
             h.term.type("\rS\r");
         },
         false, -1, 1, menu, std::nullopt},
        {"a slot without a program is an empty slot",
         [&](Harness& h) {
             with_file(h);
             h.term.type("\r8\r");
             h.term.raise(kEventHangup, 1000);  // while the notice is up
         },
         true, 129, 0, notice, std::nullopt},
        {"a slot without a program unlocked opens the interpreter",
         [&](Harness& h) {
             with_file(h);
             h.term.type("\r8\r");
         },
         false, -1, 1, menu, std::nullopt},
        {"a slot with a program runs it",
         [&](Harness& h) {
             with_file(h);
             h.term.type("\r6\r");
         },
         true, -1, 1, menu, std::nullopt},
        {"a missing file at the start-up ends the program", [](Harness& h) { h.term.type("\r"); },
         true, 1, 0, not_found, kFileNotFound},
        {"a missing file at the start-up unlocked leads to the wizard",
         [](Harness& h) { h.term.type("\r"); }, false, -1, 0, wizard, std::nullopt},
        {"a file gone after a program ends the program after the return home",
         [&](Harness& h) {
             with_file(h);
             h.children.on_run = [&h](const ChildRun&) {
                 std::filesystem::remove(h.home() + "/JXLIST.CFG");
             };
             h.term.type("\r6\r");
         },
         true, 1, 1, not_found, kFileNotFound},
        {"a short file ends the program",
         [](Harness& h) {
             h.write_raw_config({"ANN", "C", "\\JXLIST"});
             h.term.type("\r");
         },
         true, 1, 0, "", kInputPastEnd},
        {"a short file unlocked leads to the wizard",
         [](Harness& h) {
             h.write_raw_config({"ANN", "C", "\\JXLIST"});
             h.term.type("\r");
         },
         false, -1, 0, wizard, std::nullopt},
    };
    for (const LockedCase& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.app->locked = c.locked;
        c.prepare(h);

        EXPECT_EQ(h.run(), c.exit_code);
        h.console->flush();  // as the program does before it gives the terminal back

        EXPECT_EQ(h.children.runs.size(), c.runs);
        if (!c.shown.empty()) {
            EXPECT_TRUE(shows(h, c.shown)) << h.text();
        }
        EXPECT_FALSE(c.locked && shows(h, wizard)) << h.text();
        ASSERT_EQ(h.app->end_error.has_value(), c.end_error.has_value());
        if (!c.end_error) continue;
        EXPECT_EQ(h.app->end_error->number(), *c.end_error);
        EXPECT_EQ(h.app->end_error->subject(), h.root() + "/JXLIST/JXLIST.CFG");
    }
}

// The line the trap prints for a missing file stands in light red on the cleared screen
// that followed the title; a short file leaves that screen blank (the trap has no message
// for it).
TEST(LockedScreen, MissingOrShortFileLeavesTheTrapsScreen) {
    struct Case {
        std::vector<std::string> lines;  // empty: no file
        std::string row_1;
    };
    for (const Case& c :
         {Case{{}, "File not found...Please check your setup"}, Case{{"ANN"}, ""}}) {
        SCOPED_TRACE(c.row_1);
        Harness h;
        h.app->locked = true;
        if (!c.lines.empty()) h.write_raw_config(c.lines);
        h.term.type("\r");

        EXPECT_EQ(h.run(), 1);
        h.console->flush();

        EXPECT_EQ(h.row_text(1), c.row_1);
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(h.row_text(row), "") << row;
        if (!c.row_1.empty()) {
            EXPECT_EQ(h.colours().substr(0, 1), "c");  // light red
        }
        // Nothing written: no file made, the short one kept as it was.
        if (c.lines.empty()) {
            EXPECT_FALSE(std::filesystem::exists(h.home() + "/JXLIST.CFG"));
        } else {
            EXPECT_EQ(h.read_config_file(), raw_config_bytes(c.lines));
        }
    }
}

}  // namespace
}  // namespace jx::test
