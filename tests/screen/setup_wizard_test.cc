// Screen tests of the setup wizard and of the closing screen that ends every configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "setup/entry_questions.h"
#include "support/harness.h"

namespace jx::test {
namespace {

// Name, drive and home directory, each answered and confirmed.
const std::string kPersonal = "Ann\r\rc\r\rjxlist\r\r";

// Slots `from` to `to` answered "dir<k>" and "prog<k>" and confirmed, each but slot 12
// followed by a yes to "Add Another Program ? Y/N".
std::string slots(int from, int to) {
    std::string keys;
    for (int k = from; k <= to; ++k) {
        keys += "dir" + std::to_string(k) + "\rprog" + std::to_string(k) + "\r\r";
        if (k < 12) keys += "\r";
    }
    return keys;
}

// The record of the answers "Ann", "c" and "jxlist" and of the slots 1 to `last` answered
// "dir<k>" and "prog<k>" (as `slots` types them), the other slots empty.
ConfigRecord answered(int last) {
    ConfigRecord record =
        config_record({.user_name = "Ann", .home_drive = "c", .home_dir = "jxlist"});
    for (int k = 1; k <= last; ++k) {
        record.slot(k) = {.directory = "dir" + std::to_string(k),
                          .program = "prog" + std::to_string(k)};
    }
    return record;
}

// A system that ran the wizard from its first step on `keys` until they ran out.
std::unique_ptr<Harness> wizard_after(const std::string& keys) {
    auto h = std::make_unique<Harness>();
    h->term.type(keys);
    EXPECT_EQ(h->run_from(Next{ScreenId::kSetupWizard}), -1);
    return h;
}

std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// What the presented screen asks: "main menu", or its first line of text.
std::string asking(const Harness& h) {
    if (h.text().find("Your Selection") != std::string::npos) return "main menu";
    for (int row = 1; row <= 25; ++row) {
        if (!h.row_text(row).empty()) return trimmed(h.row_text(row));
    }
    return "";
}

// The last line of text on the presented screen.
std::string last_line(const Harness& h) {
    for (int row = 25; row >= 1; --row) {
        if (!h.row_text(row).empty()) return trimmed(h.row_text(row));
    }
    return "";
}

bool file_present(const Harness& h) { return std::filesystem::exists(h.home() + "/JXLIST.CFG"); }

const std::string kName = "Enter your name";
const std::string kDrive = "Enter your Drive letter.";
const std::string kHomeDir = "Enter the path for JXLIST";
const std::string kNameRequired = "YOU MUST ENTER YOUR NAME IN THIS FIELD";
const std::string kHomeDirRequired = "You must enter path name in this field";
const std::string kContinue = "The next part sets up the program";
const std::string kAddAnother = "Add Another Program ? Y/N";
const std::string kMenuFull = "Menu Program Full";
const std::string kRootDir = "Enter the path to your Root Directory (C:\\)";
const std::string kMainMenu = "main menu";

std::string slot_question(int k) {
    return trimmed(std::string(DIRECTORY_PROMPT)) + std::to_string(k);
}

struct Flow {
    const char* what;
    std::string keys;
    std::string lands_on;
};

TEST(SetupWizard, EveryAnswerLeadsWhereItShould) {
    const std::string to_slots = kPersonal + "\r";
    const std::string full = to_slots + slots(1, 12);
    const Flow flows[] = {
        {"name: N asks again", "Ann\rN\r", kName},
        {"name: n asks again", "Ann\rn\r", kName},
        {"name: empty line is yes", "Ann\r\r", kDrive},
        {"name: Y is yes", "Ann\rY\r", kDrive},
        {"name: NO is yes", "Ann\rNO\r", kDrive},
        {"name: no is yes", "Ann\rno\r", kDrive},
        {"drive: n asks again", "Ann\r\rc\rn\r", kDrive},
        {"drive: yes", "Ann\r\rc\r\r", kHomeDir},
        {"home directory: N asks again", "Ann\r\rc\r\rjxlist\rN\r", kHomeDir},
        {"home directory: yes", kPersonal, kContinue},
        {"empty name", "\r\rc\r\rjxlist\r\r", kNameRequired},
        {"re-typed name is not confirmed", "\r\rc\r\rjxlist\r\rBob\r", kContinue},
        {"empty home directory", "Ann\r\rc\r\r\r\r", kHomeDirRequired},
        {"one-blank home directory", "Ann\r\rc\r\r\" \"\r\r", kHomeDirRequired},
        {"one-blank name, empty home: home first", "\" \"\r\rc\r\r\r\r", kHomeDirRequired},
        {"... then the name", "\" \"\r\rc\r\r\r\rjxlist\r", kNameRequired},
        {"... then on", "\" \"\r\rc\r\r\r\rjxlist\rBob\r", kContinue},
        {"continue: n finishes", kPersonal + "n\r", kMainMenu},
        {"continue: yes", to_slots, slot_question(1)},
        {"slot 1: N asks it again", to_slots + "d\rp\rN\r", slot_question(1)},
        {"slot 1: yes", to_slots + "d\rp\r\r", kAddAnother},
        {"add another after 1: n finishes", to_slots + "d\rp\r\rn\r", kMainMenu},
        {"add another after 1: yes", to_slots + "d\rp\r\r\r", slot_question(2)},
        {"slot 7: n asks it again", to_slots + slots(1, 6) + "d\rp\rn\r", slot_question(7)},
        {"slot 12: n asks it again", to_slots + slots(1, 11) + "d\rp\rn\r", slot_question(12)},
        {"slot 12: yes", full, kMenuFull},
        {"menu full: N finishes", full + "N\r", kMainMenu},
        {"menu full: empty line is yes", full + "\r", kRootDir},
        {"root directory: n asks again", full + "\rc:\\\rn\r", kRootDir},
        {"root directory: yes finishes", full + "\rc:\\\r\r", kMainMenu},
    };
    for (const Flow& flow : flows) {
        SCOPED_TRACE(flow.what);
        auto h = wizard_after(flow.keys);
        EXPECT_EQ(asking(*h), flow.lands_on);
        EXPECT_EQ(last_line(*h), "?") << "the screen should wait for a fresh answer";
        if (flow.lands_on != kMainMenu) {
            EXPECT_TRUE(file_present(*h));
            EXPECT_EQ(h->read_config_file(), "") << "the file stays empty until the wizard ends";
        }
    }
}

TEST(SetupWizard, FirstRunCreatesTheEmptyFileBeforeTheFirstQuestion) {
    Harness h;
    h.term.type("\r");
    EXPECT_EQ(h.run(), -1);
    EXPECT_EQ(h.row_text(2), kName);
    EXPECT_TRUE(file_present(h));
    EXPECT_EQ(h.read_config_file(), "");
}

TEST(SetupWizard, FirstRunThroughToTheMenu) {
    Harness h;
    h.term.type("\r" + kPersonal + "\rdos\redit\r\rn\r");
    EXPECT_EQ(h.run(), -1);
    EXPECT_EQ(asking(h), kMainMenu);
    EXPECT_NE(h.text().find("1.->  EDIT"), std::string::npos);
}

struct WrittenFile {
    const char* what;
    std::string keys;
    ConfigRecord record;
};

TEST(SetupWizard, WritesTheFileAsAnswered) {
    // The directories of the first two slots are folded to upper case; everything else is
    // kept as typed.
    ConfigRecord five = answered(5);
    five.slot(1) = {.directory = "DIR1", .program = "prog1"};
    five.slot(2) = {.directory = "DIR2", .program = "prog2"};
    ConfigRecord twelve = answered(12);
    twelve.slot(1) = {.directory = "DOS", .program = "edit\x81 -q"};
    twelve.slot(2) = {.directory = "DIR2", .program = "prog2"};
    ConfigRecord twelve_and_root = twelve;
    twelve_and_root.root_dir = "c:\\";
    const std::string all_slots = kPersonal + "\rdos\redit\x81 -q\r\r\r" + slots(2, 12);

    const WrittenFile cases[] = {
        {"continue answered N", kPersonal + "N\r", answered(0)},
        {"no more after slot 5", kPersonal + "\r" + slots(1, 4) + "dir5\rprog5\r\rn\r", five},
        {"twelve slots and a root directory", all_slots + "\rc:\\\rn\rc:\\\r\r", twelve_and_root},
        {"twelve slots, menu full answered n", all_slots + "n\r", twelve},
    };
    for (const WrittenFile& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = wizard_after(c.keys);
        EXPECT_EQ(asking(*h), kMainMenu);
        EXPECT_EQ(h->read_config_file(), config_bytes(c.record));
    }
}

TEST(SetupWizard, ValuesTypedInQuotesReadBackUnchanged) {
    auto h = wizard_after("\"Smith, Ann\"\r\rc\r\r\" jxlist\"\r\r\r\"a, b\"\r\" ed \"\r\rn\r");
    const ConfigRecord typed =
        config_record({.user_name = "Smith, Ann",
                       .home_drive = "c",
                       .home_dir = " jxlist",
                       .slots = {{1, {.directory = "A, B", .program = " ed "}}}});
    EXPECT_EQ(h->read_config_file(), config_bytes(typed));
    // The main menu has read the file back.
    ASSERT_EQ(asking(*h), kMainMenu);
    const ConfigRecord& config = h->app->config;
    EXPECT_EQ(config.user_name, "Smith, Ann");
    EXPECT_EQ(config.home_drive, "c");
    EXPECT_EQ(config.home_dir, " jxlist");
    EXPECT_EQ(config.slot(1).directory, "A, B");
    EXPECT_EQ(config.slot(1).program, " ed ");
    EXPECT_EQ(config.slot(2).directory, "");
}

TEST(SetupWizard, RefusesAValueTheFileCannotHoldWhereItIsTyped) {
    auto refused = wizard_after(
        "A\x1a"
        "B\r");
    EXPECT_EQ(refused->row_text(2), kName);
    EXPECT_EQ(refused->row_text(3), "? A\u2192B");
    EXPECT_EQ(refused->row_text(4), "");
    EXPECT_EQ(refused->row_text(5), "Redo from start");
    EXPECT_EQ(refused->row_text(6), "?");
    EXPECT_EQ(refused->read_config_file(), "");

    auto retyped = wizard_after(
        "A\x1a"
        "B\rAnn\r\rc\r\rjxlist\r\rn\r");
    EXPECT_EQ(retyped->read_config_file(), config_bytes(answered(0)));
}

struct ShortFile {
    const char* what;
    std::vector<std::string> lines;
    ConfigRecord written;
};

TEST(SetupWizard, AFileThatEndsEarlyLeadsIntoTheWizardOnTheRecordAsRead) {
    const ConfigRecord bob =
        config_record({.user_name = "Bob", .home_drive = "e", .home_dir = "home"});
    ConfigRecord bob_and_programs = bob;  // the seven program names the file held
    for (int k = 1; k <= 7; ++k) bob_and_programs.slot(k).program = "p" + std::to_string(k);
    const ShortFile cases[] = {
        {"ten lines",
         {"Old", "d", "old", "p1", "p2", "p3", "p4", "p5", "p6", "p7"},
         bob_and_programs},
        {"empty file", {}, bob},
    };
    for (const ShortFile& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Harness h;
            h.write_raw_config(c.lines);
            h.term.type("\r");
            EXPECT_EQ(h.run(), -1);
            EXPECT_EQ(h.text(), [] {
                Harness fresh;
                fresh.term.type("\r");
                fresh.run();
                return fresh.text();
            }()) << "the wizard's first screen, with no message";
        }
        Harness h;
        h.write_raw_config(c.lines);
        h.term.type("\rBob\r\re\r\rhome\r\rn\r");
        EXPECT_EQ(h.run(), -1);
        EXPECT_EQ(h.read_config_file(), config_bytes(c.written));
    }
}

// A JXLIST.CFG written with a Linux editor (line feeds only) is no short file: it gives the
// main menu, the same as the file the program writes, and nothing rewrites it.
TEST(SetupWizard, AFileWithLineFeedsOnlyGivesTheMainMenuAndStaysAsItIs) {
    ConfigRecord record = answered(3);
    record.home_dir = "JXLIST";
    Harness written;
    written.write_config(record);
    written.term.type("\r");
    EXPECT_EQ(written.run(), -1);
    ASSERT_EQ(asking(written), "main menu");

    std::string bytes = config_bytes(record);
    std::erase(bytes, '\r');
    bytes.pop_back();  // and its last line without a line feed
    Harness h;
    h.write("JXLIST/JXLIST.CFG", bytes);
    h.term.type("\r");
    EXPECT_EQ(h.run(), -1);
    EXPECT_EQ(h.text(), written.text());
    EXPECT_EQ(h.read_config_file(), bytes);
}

// A file that ends early sends the user into the wizard; broken off there, in any way and at
// any question, the wizard leaves the file byte for byte as it was.
TEST(SetupWizard, BrokenOffItLeavesAnExistingFileAsItWas) {
    const std::string cut_off = raw_config_bytes({"Old", "d", "old", "p1", "p2"}) + "p3\x1a tail";
    struct BreakOff {
        const char* what;
        std::string keys;      // typed after the title screen's Enter
        unsigned event;        // then raised while the wizard waits, 0 for none
        std::string question;  // on the screen when it is broken off
        int exit_code;         // -1: the harness goes away with the wizard waiting
    } cases[] = {
        {"Ctrl+C at the name", "An\x03", 0, kName, 0},
        {"Ctrl+C at the drive", "Ann\r\rc\x03", 0, kDrive, 0},
        {"Ctrl+Break at a slot", kPersonal + "\rdos\r", kEventInterrupt, "Enter the name of", 0},
        {"hang-up at the home directory", "Ann\r\rc\r\r", kEventHangup, kHomeDir, 129},
        {"SIGTERM at the menu-full question", kPersonal + "\r" + slots(1, 12), kEventTerminate,
         kMenuFull, 143},
        {"torn down waiting at the name", "", 0, kName, -1},
    };
    for (const BreakOff& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = std::make_unique<Harness>();
        h->write("JXLIST/JXLIST.CFG", cut_off);
        h->term.type("\r" + c.keys);
        if (c.event != 0) h->term.raise(c.event, 100);
        if (c.exit_code == 0) h->term.type(" ", 100);  // the key a break waits for
        EXPECT_EQ(h->run(), c.exit_code);
        EXPECT_NE(h->text().find(c.question), std::string::npos) << h->text();
        // As when the program is torn down: the system goes with whatever its file layer
        // holds open.
        h->system.reset();
        EXPECT_EQ(h->read_config_file(), cut_off);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h->home()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

struct Golden {
    const char* name;
    std::string keys;
};

TEST(SetupWizard, ScreensAsTheUserSeesThem) {
    const std::string to_slots = kPersonal + "\r";
    const Golden goldens[] = {
        {"wizard_name", "Ann\r"},
        {"wizard_drive", "Ann\r\rc\r"},
        {"wizard_home_dir", "Ann\r\rc\r\rjxlist\r"},
        {"wizard_name_required", "\r\rc\r\rjxlist\r\rBo"},
        {"wizard_home_dir_required", "Ann\r\rc\r\r\r\rjx"},
        {"wizard_continue", kPersonal},
        {"wizard_slot_1", to_slots + "dos\redit\r"},
        {"wizard_add_another_1", to_slots + "dos\redit\r\r"},
        {"wizard_slot_2", to_slots + "dos\redit\r\r\rbin\rls\r"},
        {"wizard_add_another_2", to_slots + "dos\redit\r\r\rbin\rls\r\r"},
        {"wizard_slot_10", to_slots + slots(1, 9) + "dir10\rprog10\r"},
        {"wizard_menu_full", to_slots + slots(1, 12)},
        {"wizard_root_dir", to_slots + slots(1, 12) + "\rc:\\\r"},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        wizard_after(g.keys)->expect_golden(g.name);
    }
}

TEST(FinishConfiguration, WritesShowsTheClosingScreenForASecondAndGoesToTheMenu) {
    Harness h;
    h.app->config.user_name = "Ann";
    EXPECT_EQ(finish_configuration(*h.app).id, ScreenId::kMainMenu);
    EXPECT_EQ(h.read_config_file(), config_bytes(config_record({.user_name = "Ann"})));
    h.expect_golden("closing");
    EXPECT_GE(h.term.now_ms(), 950u);
    EXPECT_LE(h.term.now_ms(), 1050u);
}

}  // namespace
}  // namespace jx::test
