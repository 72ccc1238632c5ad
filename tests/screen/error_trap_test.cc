// Screen tests of the error trap: the message of each error number, where and in which colour
// it stands, the exit code, and the way to the setup wizard for a short configuration file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "support/harness.h"
#include "support/screen_dump.h"

namespace jx::test {
namespace {

const char* const kMessages[] = {
    "Out of memory error. Make more memory available",
    "Internal program error. Contact authors",
    "File not found...Please check your setup",
    "DISK FULL....Need more space",
};

// Row `row` of the console's screen (what the next output shows), trailing blanks removed.
std::string model_row(const Harness& h, int row) { return screen_row(h.console->screen(), row); }

// Runs the error trap for `number`; the exit code it ends the program with, -1 when it
// hands over instead.
int trap(Harness& h, int number) {
    try {
        Next next = error_trap(*h.app, number);
        EXPECT_EQ(next.id, ScreenId::kSetupWizard);
        return -1;
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}

TEST(ErrorTrap, MessageOfEachNumberInLightRedAtThePrintPosition) {
    struct Case {
        int number;
        std::string message;
    };
    const Case cases[] = {
        {7, kMessages[0]}, {51, kMessages[1]}, {53, kMessages[2]}, {61, kMessages[3]},
        {5, ""},           {52, ""},           {75, ""},           {76, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Harness h;
        h.write_config(
            config_record({.user_name = "ANN", .home_drive = "C", .home_dir = "JXLIST"}));
        h.console->set_colour(Colour::kCyan, Colour::kBlack);
        h.console->print_line("the failing screen");
        h.console->print_text("stopped here");
        h.files->open_input("JXLIST.CFG");

        EXPECT_EQ(trap(h, c.number), 1);
        EXPECT_FALSE(h.files->is_open());
        EXPECT_EQ(h.console->screen().attr(), 0x0C);
        // The screen is not cleared; the message follows the text where it stopped.
        EXPECT_EQ(model_row(h, 1), "the failing screen");
        EXPECT_EQ(model_row(h, 2), "stopped here" + c.message);
        if (c.message.empty()) {
            EXPECT_EQ(h.console->screen().row(), 2);
            EXPECT_EQ(h.console->screen().col(), 13);
        } else {
            EXPECT_EQ(h.console->screen().cell(2, 13),
                      (Cell{static_cast<std::uint8_t>(c.message[0]), 0x0C}));
            EXPECT_EQ(h.console->screen().cell(2, 12).attr, 0x03);
            EXPECT_EQ(h.console->screen().row(), 3);
            EXPECT_EQ(h.console->screen().col(), 1);
        }
    }
}

TEST(ErrorTrap, MessageThatDoesNotFitStartsANewLine) {
    Harness h;
    h.console->tab_to(60);
    EXPECT_EQ(trap(h, 53), 1);
    EXPECT_EQ(model_row(h, 1), "");
    EXPECT_EQ(model_row(h, 2), kMessages[2]);
}

TEST(ErrorTrap, ShortFileLeadsToTheSetupWizardUntouched) {
    Harness h;
    h.write_config(config_record({.user_name = "ANN", .home_drive = "C", .home_dir = "JXLIST"}));
    h.console->set_colour(3, 0);
    h.console->print_text("menu");
    h.files->open_input("JXLIST.CFG");
    EXPECT_EQ(trap(h, 62), -1);
    // Nothing printed, the colours kept, the file left open for the wizard to close.
    EXPECT_EQ(model_row(h, 1), "menu");
    EXPECT_EQ(h.console->screen().col(), 5);
    EXPECT_EQ(h.console->screen().attr(), 0x03);
    EXPECT_TRUE(h.files->is_open());
}

TEST(ErrorTrap, ShortConfigurationFileSendsTheMainMenuToTheWizardWithoutAMessage) {
    for (int lines : {0, 26}) {
        SCOPED_TRACE(lines);
        Harness h;
        h.write_raw_config(numbered_lines(lines));
        h.term.type("\r");  // past the title screen
        h.run();
        // What the wizard shows is its own business; the trap printed nothing.
        h.console->flush();
        for (const char* message : kMessages) {
            EXPECT_EQ(h.text().find(message), std::string::npos) << message;
        }
        EXPECT_EQ(h.text().find("Your Selection"), std::string::npos);
    }
}

TEST(ErrorTrap, FailingScreenEndsTheRunWithExitCode1) {
    // The return home to a directory that does not exist: error 76, which has no message.
    Harness h;
    h.app->config.home_drive = "C";
    h.app->config.home_dir = "NOWHERE";
    h.console->print_text("before");
    EXPECT_EQ(h.run_from(Next{ScreenId::kReturnHome}), 1);
    EXPECT_EQ(model_row(h, 1), "before");
    EXPECT_EQ(h.console->screen().attr(), 0x0C);
    EXPECT_FALSE(h.files->is_open());
}

TEST(ErrorTrap, ConfigurationFileMissingAtHomeTooEndsWithFileNotFound) {
    // No file where the main menu looks, nor in the home directory it returns to.
    Harness h;
    h.app->config.home_drive = "C";
    h.app->config.home_dir = "JXLIST";
    h.console->set_colour(3, 0);
    EXPECT_EQ(h.run_from(Next{ScreenId::kMainMenu}), 1);
    EXPECT_EQ(model_row(h, 1), kMessages[2]);
    EXPECT_EQ(h.console->screen().cell(1, 1), (Cell{'F', 0x0C}));
}

}  // namespace
}  // namespace jx::test

namespace jx::test {
namespace {

// An error that reaches no trap is reported with its text and the place it arose, then the
// program waits for a key and ends with exit code 255.
TEST(UntrappedError, IsReportedAndEndsWith255AfterAKey) {
    Harness h;
    h.app->config.home_dir = "NO_SUCH_DIR";
    h.term.type("t");       // typed ahead: discarded by the report
    h.term.type("k", 100);  // pressed while the report waits
    EXPECT_FALSE(h.app->trap_armed);
    EXPECT_EQ(run_system_from(*h.app, Next{ScreenId::kReturnHome}), 255);
    EXPECT_FALSE(h.term.script_pending()) << "the key was waited for";
    std::string report = h.row_text(2);
    ASSERT_EQ(report.rfind("Path not found in module JXLIST   at address ", 0), 0u) << report;
    std::string address = report.substr(report.size() - 9);
    EXPECT_EQ(address[4], ':');
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << address;
    EXPECT_EQ(h.row_text(4), "Press any key to return to system");
}

}  // namespace
}  // namespace jx::test
