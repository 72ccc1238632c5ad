// Screen tests of the change screen and its entry editors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/harness.h"

namespace jx::test {
namespace {

// A configuration in mixed letter case with a root directory, as a setup leaves it.
ConfigRecord base_record() {
    ConfigRecord record = config_record(
        {.user_name = "ann", .home_drive = "c", .home_dir = "jxlist", .root_dir = "C:\\"});
    const char* programs[12] = {"edit", "ls", "Word", "",     "vi", "",
                                "",     "",   "mc",   "calc", "",   "top"};
    const char* dirs[12] = {"DOS", "BIN", "wp", "", "usr", "", "", "", "mc", "usr", "", "bin"};
    for (int k = 1; k <= ConfigRecord::kSlots; ++k) {
        record.slot(k) = {.directory = dirs[k - 1], .program = programs[k - 1]};
    }
    return record;
}

// The lines of the base configuration, with one line more than the system writes.
std::vector<std::string> base_lines() {
    std::vector<std::string> lines = config_lines(base_record());
    lines.push_back("extra");
    return lines;
}

// A system with these configuration lines that ran the change screen on `keys`.
std::unique_ptr<Harness> change_after(const std::vector<std::string>& lines,
                                      const std::string& keys) {
    auto h = std::make_unique<Harness>();
    h->write_raw_config(lines);
    h->term.type(keys);
    EXPECT_EQ(h->run_from(Next{ScreenId::kChangeScreen}), -1);
    return h;
}

bool on_main_menu(const Harness& h) { return h.text().find("Your Selection") != std::string::npos; }

// A change of the record.
using Change = std::function<void(ConfigRecord&)>;

Change name(const std::string& value) {
    return [value](ConfigRecord& record) { record.user_name = value; };
}
Change home_dir(const std::string& value) {
    return [value](ConfigRecord& record) { record.home_dir = value; };
}
Change slot(int k, const std::string& directory, const std::string& program) {
    return [=](ConfigRecord& record) { record.slot(k) = {directory, program}; };
}

struct Choice {
    const char* what;
    std::string keys;
    std::vector<Change> changes;
};

TEST(ChangeScreen, EachChoiceChangesItsOwnEntryOnly) {
    const Choice choices[] = {
        {"N", "N\rBea\r\r", {name("Bea")}},
        {"n acts like N", "n\rBea\r\r", {name("Bea")}},
        {"name: n asks again", "N\rBea\rn\rCy\r\r", {name("Cy")}},
        {"P", "P\rhome2\r\r", {home_dir("home2")}},
        {"p acts like P", "p\rhome2\rY\r", {home_dir("home2")}},
        {"home directory: N asks again", "P\rx\rN\rhome2\r\r", {home_dir("home2")}},
        {"slot 1", "1\rdos\redit -Q\r\r", {slot(1, "DOS", "edit -Q")}},
        {"slot 2's directory is folded", "2\rusr\rvi Notes\r\r", {slot(2, "USR", "vi Notes")}},
        {"slot 3 is as typed", "3\rusr\rvi\r\r", {slot(3, "usr", "vi")}},
        {"slot 12", "12\rd12\rp12\r\r", {slot(12, "d12", "p12")}},
        {"slot: n asks both again", "3\ra\rb\rn\rc\rd\r\r", {slot(3, "c", "d")}},
        {"slot: NO is yes", "3\ra\rb\rNO\r", {slot(3, "a", "b")}},
        {"slot emptied", "10\r\r\r\r", {slot(10, "", "")}},
        {"Ctrl+Z refused", "2\rb\x1a\rbin\rls\r\r", {slot(2, "BIN", "ls")}},
        {"01 names nothing", "01\r", {}},
        {"13 names nothing", "13\r", {}},
        {"0 names nothing", "0\r", {}},
        {"empty line", "\r", {}},
        {"a letter", "x\r", {}},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.what);
        auto h = change_after(base_lines(), c.keys);
        EXPECT_TRUE(on_main_menu(*h));
        if (c.changes.empty()) {
            EXPECT_EQ(h->read_config_file(), raw_config_bytes(base_lines()));
            continue;
        }
        // The whole record is written again: 28 lines, the root directory empty since this
        // run never asked for it.
        ConfigRecord want = base_record();
        for (const Change& change : c.changes) change(want);
        want.root_dir = "";
        EXPECT_EQ(h->read_config_file(), config_bytes(want));
    }
}

TEST(ChangeScreen, QuotedValuesSurviveAnEdit) {
    ConfigRecord record = base_record();
    record.user_name = "Smith, Ann";
    record.home_dir = " jxlist";
    record.slot(3).program = "a,b";
    record.slot(4).directory = " dos ";
    auto h = change_after(config_lines(record), "2\rusr\rvi\r\r");
    record.slot(2) = {.directory = "USR", .program = "vi"};
    record.root_dir = "";
    EXPECT_EQ(h->read_config_file(), config_bytes(record));
    EXPECT_EQ(h->read_config_file().substr(0, 14), "\"Smith, Ann\"\r\n") << "written in quotes";

    auto shown = change_after(config_lines(record), "");
    EXPECT_EQ(shown->row_text(1), "Your name SMITH, ANNYOUR DRIVEC");
    EXPECT_EQ(shown->row_text(2), "Directory JXLIST is located  JXLIST");
    EXPECT_EQ(shown->row_text(6), std::string(24, ' ') + "3 A,B" + std::string(15, ' ') + "4");
}

TEST(ChangeScreen, MissingFileReturnsHomeFirst) {
    Harness h;
    h.app->config.home_drive = "C";
    h.app->config.home_dir = "JXLIST";
    h.make_dir("ELSE");
    h.write_raw_config(base_lines());
    h.drives->change_dir("\\ELSE");
    EXPECT_EQ(change_screen(*h.app).id, ScreenId::kReturnHome);
    EXPECT_EQ(h.row_text(1), "") << "the change screen is not shown";

    EXPECT_EQ(h.run_from(Next{ScreenId::kChangeScreen}), -1);
    EXPECT_TRUE(on_main_menu(h));
    EXPECT_EQ(h.read_config_file(), raw_config_bytes(base_lines()));
}

struct LongName {
    int slot;
    std::size_t length;
    bool pushed;
};

TEST(ChangeScreen, ALongProgramNamePushesTheRowsBelowDown) {
    // A left-column name starts at column 27; once it reaches the column of the right entry
    // (45, or 44 for slot 10), that entry and every row after it stand one row lower.
    const LongName cases[] = {{1, 18, false}, {1, 19, true}, {9, 17, false}, {9, 18, true}};
    for (const LongName& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + ", " + std::to_string(c.length));
        ConfigRecord record = base_record();
        record.slot(c.slot).program = std::string(c.length, 'x');
        auto h = change_after(config_lines(record), "");
        int row = c.slot + 3 + (c.pushed ? 1 : 0);  // the row of the right entry
        std::size_t column = c.slot == 1 ? 45 : 44;
        std::string right = h->row_text(row);
        ASSERT_GE(right.size(), column);
        EXPECT_EQ(right.substr(column - 1), c.slot == 1 ? "2 LS" : "10 CALC");
        EXPECT_EQ(h->row_text(17 + (c.pushed ? 1 : 0)).rfind("Change Which Entry ?", 0), 0u);
    }
}

TEST(ChangeScreen, ScreensAsTheUserSeesThem) {
    ConfigRecord record = base_record();
    change_after(config_lines(record), "")->expect_golden("change_screen");
    change_after(config_lines(record), "n\rBea\r")->expect_golden("change_edit_name");
    change_after(config_lines(record), "P\rhome2\r")->expect_golden("change_edit_home_dir");
    change_after(config_lines(record), "3\rwp\rword\r")->expect_golden("change_edit_slot_3");
    record.slot(1).program = "abcdefghijklmnopqrs";
    change_after(config_lines(record), "")->expect_golden("change_screen_long_name");
}

// What stops a save half way: a break, SIGTERM, a failure, memory running out. The system
// meets it between two of the save's file steps, where it does its pending work (the break, a
// Ctrl+S handler); the test adds to that work once a program started from the menu has run,
// and stops the save at one of its steps with the new file open. The old file stays whole
// and nothing is left beside it, replaced or written in place, whatever ends the run: the
// trap, the break and the end close files without finishing a half-made save.
TEST(ChangeScreen, WhateverStopsASaveHalfWayLeavesTheOldFileWhole) {
    enum class Stop { kBreak, kTerminate, kFailure, kNoMemory };
    struct Case {
        const char* what;
        Stop stop;
        int exit_code;
    } cases[] = {
        {"a break", Stop::kBreak, 0},
        {"SIGTERM", Stop::kTerminate, 143},
        {"a failure (disk full)", Stop::kFailure, 1},
        {"out of memory", Stop::kNoMemory, 1},
    };
    // The steps with the new file open: the first line, the last line, the commit.
    const int stops_at[] = {1, 28, 29};
    for (bool in_place : {false, true}) {
        for (const Case& c : cases) {
            for (int at : stops_at) {
                SCOPED_TRACE(std::string(c.what) + (in_place ? ", written in place" : "") +
                             ", at step " + std::to_string(at));
                Harness h;
                h.make_dir("JXLIST/DOS");  // slot 1's directory
                h.write_config(base_record());
                const std::string old_content = h.read_config_file();
                const std::string twin = h.root() + "/TWIN.CFG";
                if (in_place) std::filesystem::create_hard_link(h.home() + "/JXLIST.CFG", twin);

                bool closed_seen = false;  // the save's open is near: its file was closed
                int open_steps = 0;
                bool stopped = false;
                h.children.on_run = [&](const ChildRun&) {
                    h.files->set_before_step([&] {
                        h.console->run_pending();
                        if (h.app->config.user_name != "NEW") return;  // not saving yet
                        if (!h.files->is_open()) {
                            closed_seen = true;
                            return;
                        }
                        if (stopped || !closed_seen || ++open_steps != at) return;
                        stopped = true;
                        switch (c.stop) {
                            case Stop::kBreak:
                                h.term.raise(kEventInterrupt);
                                h.term.type(" ", 1000);  // the key the break waits for
                                h.console->between_steps();
                                break;
                            case Stop::kTerminate:
                                h.term.raise(kEventTerminate);
                                h.console->between_steps();
                                break;
                            case Stop::kFailure:
                                raise_error(kDiskFull);
                            case Stop::kNoMemory:
                                throw std::bad_alloc();
                        }
                    });
                };
                h.term.type("1\r");                  // slot 1 runs and comes back
                h.term.type("C\rN\rNEW\r\r", 1000);  // the name changed and confirmed

                EXPECT_EQ(h.run_from({ScreenId::kMainMenu}), c.exit_code);
                EXPECT_TRUE(stopped) << "the save was never stopped";
                EXPECT_FALSE(h.files->is_open());
                EXPECT_EQ(h.read_config_file(), old_content);
                std::vector<std::string> names;
                for (const auto& entry : std::filesystem::directory_iterator(h.home())) {
                    names.push_back(entry.path().filename().string());
                }
                std::sort(names.begin(), names.end());
                EXPECT_EQ(names, (std::vector<std::string>{"DOS", "JXLIST.CFG"}));
                if (in_place) {
                    EXPECT_EQ(h.read("TWIN.CFG"), old_content);
                }
            }
        }
    }
}

}  // namespace
}  // namespace jx::test
