// Screen tests of the change screen and its entry editors.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"

namespace jx::test {
namespace {

const char* const kCfg = "JXLIST/JXLIST.CFG";

// These lines, each ended by CR LF.
std::string lines_of(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A configuration in mixed letter case with a root directory, as a setup leaves it.
std::vector<std::string> base_lines() {
    std::vector<std::string> lines = {"ann", "c", "jxlist"};
    const char* programs[12] = {"edit", "ls", "Word", "",     "vi", "",
                                "",     "",   "mc",   "calc", "",   "top"};
    const char* dirs[12] = {"DOS", "BIN", "wp", "", "usr", "", "", "", "mc", "usr", "", "bin"};
    for (const char* program : programs) lines.push_back(program);
    for (const char* dir : dirs) lines.push_back(dir);
    lines.push_back("C:\\");
    return lines;
}

// The base configuration, with one line more than the system writes.
std::string base_file() { return lines_of(base_lines()) + "extra\r\n"; }

// A system with `file` as its configuration that ran the change screen on `keys`.
std::unique_ptr<Harness> change_after(const std::string& file, const std::string& keys) {
    auto h = std::make_unique<Harness>();
    h->write(kCfg, file);
    h->term.type(keys);
    EXPECT_EQ(h->run_from(Next{ScreenId::kChangeScreen}), -1);
    return h;
}

bool on_main_menu(const Harness& h) { return h.text().find("Your Selection") != std::string::npos; }

struct Choice {
    const char* what;
    std::string keys;
    std::map<int, std::string> changed;  ///< line number (from 1) to its new value
};

TEST(ChangeScreen, EachChoiceChangesItsOwnEntryOnly) {
    const Choice choices[] = {
        {"N", "N\rBea\r\r", {{1, "Bea"}}},
        {"n acts like N", "n\rBea\r\r", {{1, "Bea"}}},
        {"name: n asks again", "N\rBea\rn\rCy\r\r", {{1, "Cy"}}},
        {"P", "P\rhome2\r\r", {{3, "home2"}}},
        {"p acts like P", "p\rhome2\rY\r", {{3, "home2"}}},
        {"home directory: N asks again", "P\rx\rN\rhome2\r\r", {{3, "home2"}}},
        {"slot 1", "1\rdos\redit\r\r", {{4, "EDIT"}, {16, "DOS"}}},
        {"slot 2 is folded", "2\rusr\rvi\r\r", {{5, "VI"}, {17, "USR"}}},
        {"slot 3 is as typed", "3\rusr\rvi\r\r", {{6, "vi"}, {18, "usr"}}},
        {"slot 12", "12\rd12\rp12\r\r", {{15, "p12"}, {27, "d12"}}},
        {"slot: n asks both again", "3\ra\rb\rn\rc\rd\r\r", {{6, "d"}, {18, "c"}}},
        {"slot: NO is yes", "3\ra\rb\rNO\r", {{6, "b"}, {18, "a"}}},
        {"slot emptied", "10\r\r\r\r", {{13, ""}, {25, ""}}},
        {"Ctrl+Z refused", "2\rb\x1a\rbin\rls\r\r", {{5, "LS"}, {17, "BIN"}}},
        {"01 names nothing", "01\r", {}},
        {"13 names nothing", "13\r", {}},
        {"0 names nothing", "0\r", {}},
        {"empty line", "\r", {}},
        {"a letter", "x\r", {}},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.what);
        auto h = change_after(base_file(), c.keys);
        EXPECT_TRUE(on_main_menu(*h));
        if (c.changed.empty()) {
            EXPECT_EQ(h->read(kCfg), base_file());
            continue;
        }
        // The whole record is written again: 28 lines, the root directory empty since this
        // run never asked for it.
        std::vector<std::string> lines = base_lines();
        for (const auto& [line, value] : c.changed) lines.at(line - 1) = value;
        lines.back() = "";
        EXPECT_EQ(h->read(kCfg), lines_of(lines));
    }
}

TEST(ChangeScreen, QuotedValuesSurviveAnEdit) {
    std::vector<std::string> lines = base_lines();
    lines[0] = "\"Smith, Ann\"";
    lines[2] = "\" jxlist\"";
    lines[5] = "\"a,b\"";
    lines[18] = "\" dos \"";
    auto h = change_after(lines_of(lines), "2\rusr\rvi\r\r");
    lines[4] = "VI";
    lines[16] = "USR";
    lines[27] = "";
    EXPECT_EQ(h->read(kCfg), lines_of(lines));

    auto shown = change_after(lines_of(lines), "");
    EXPECT_EQ(shown->row_text(1), "Your name SMITH, ANNYOUR DRIVEC");
    EXPECT_EQ(shown->row_text(2), "Directory JXLIST is located  JXLIST");
    EXPECT_EQ(shown->row_text(6), std::string(24, ' ') + "3 A,B" + std::string(15, ' ') + "4");
}

TEST(ChangeScreen, MissingFileReturnsHomeFirst) {
    Harness h;
    h.app->config.home_drive = "C";
    h.app->config.home_dir = "JXLIST";
    h.make_dir("ELSE");
    h.write(kCfg, base_file());
    h.drives->change_dir("\\ELSE");
    EXPECT_EQ(change_screen(*h.app).id, ScreenId::kReturnHome);
    EXPECT_EQ(h.row_text(1), "") << "the change screen is not shown";

    EXPECT_EQ(h.run_from(Next{ScreenId::kChangeScreen}), -1);
    EXPECT_TRUE(on_main_menu(h));
    EXPECT_EQ(h.read(kCfg), base_file());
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
        std::vector<std::string> lines = base_lines();
        lines[2 + c.slot] = std::string(c.length, 'x');
        auto h = change_after(lines_of(lines), "");
        int row = c.slot + 3 + (c.pushed ? 1 : 0);  // the row of the right entry
        std::size_t column = c.slot == 1 ? 45 : 44;
        std::string right = h->row_text(row);
        ASSERT_GE(right.size(), column);
        EXPECT_EQ(right.substr(column - 1), c.slot == 1 ? "2 LS" : "10 CALC");
        EXPECT_EQ(h->row_text(17 + (c.pushed ? 1 : 0)).rfind("Change Which Entry ?", 0), 0u);
    }
}

TEST(ChangeScreen, ScreensAsTheUserSeesThem) {
    std::vector<std::string> lines = base_lines();
    change_after(lines_of(lines), "")->expect_golden("change_screen");
    change_after(lines_of(lines), "n\rBea\r")->expect_golden("change_edit_name");
    change_after(lines_of(lines), "P\rhome2\r")->expect_golden("change_edit_home_dir");
    change_after(lines_of(lines), "3\rwp\rword\r")->expect_golden("change_edit_slot_3");
    lines[3] = "abcdefghijklmnopqrs";
    change_after(lines_of(lines), "")->expect_golden("change_screen_long_name");
}

}  // namespace
}  // namespace jx::test
