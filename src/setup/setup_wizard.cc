// The first-run setup wizard, the questions it shares with the change screen, and the end of
// every configuration change.
#include <string>

#include "console/cp437.h"
#include "menu/screens.h"
#include "setup/entry_questions.h"

namespace jx {

namespace {

// Shows a typed value in colour `value_colour` from column 3, then `question` and " Y/N",
// and reads the answer; true when it is yes.
bool confirm(Console& con, Colour value_colour, std::string_view value, std::string_view question) {
    con.set_colour(value_colour, Colour::kBlack);
    con.tab_to(3);
    con.print_text(value);
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_text(question);
    con.set_colour(Colour::kYellow, Colour::kBlack);
    con.print_line(" Y/N");
    con.set_colour(Colour::kWhite, Colour::kBlack);
    return !is_no(con.input_line());
}

// Asks for the home drive until it is confirmed; it is shown and stored as typed.
void ask_home_drive(App& app) {
    Console& con = app.console;
    do {
        con.clear_screen();
        con.print_line("");
        con.set_colour(Colour::kLightBlue, Colour::kBlack);
        con.print_line("Enter your Drive letter.");
        con.set_colour(Colour::kWhite, Colour::kBlack);
        app.config.home_drive = read_value(con);
    } while (!confirm(con, Colour::kLightGreen, app.config.home_drive, " Is this Correct ?"));
}

// Re-asks, in light red and without confirmation, for the name or the home directory until
// neither is empty nor a single blank. Both emptiness tests come before the blank tests.
void require_name_and_home_dir(App& app) {
    Console& con = app.console;
    ConfigRecord& config = app.config;
    for (;;) {
        con.clear_screen();
        bool ask_for_name;
        if (config.user_name.empty()) {
            ask_for_name = true;
        } else if (config.home_dir.empty()) {
            ask_for_name = false;
        } else if (config.user_name == " ") {
            ask_for_name = true;
        } else if (config.home_dir == " ") {
            ask_for_name = false;
        } else {
            return;
        }
        con.clear_screen();
        con.set_colour(Colour::kLightRed, Colour::kBlack);
        if (ask_for_name) {
            con.print_line(" YOU MUST ENTER YOUR NAME IN THIS FIELD");
            con.print_line("ENTER YOUR NAME");
            config.user_name = read_value(con);
        } else {
            con.print_line("You must enter path name in this field");
            con.print_line(" ");
            con.print_line("Enter the path name of the directory");
            con.print_line("That you installed the program.eg  JXLIST");
            config.home_dir = read_value(con);
        }
    }
}

// Asks for the root directory until it is confirmed.
void ask_root_dir(App& app) {
    Console& con = app.console;
    do {
        con.clear_screen();
        con.set_colour(Colour::kLightGreen, Colour::kBlack);
        con.print_line(" Enter the path to your Root Directory (C:\\) ");
        app.config.root_dir = read_value(con);
        con.print_line("Is this correct (Y)es/(N)o");
    } while (is_no(con.input_line()));
}

}  // namespace

// Only a single "N" or "n" is a no.
bool is_no(std::string_view answer) { return answer == "N" || answer == "n"; }

// Reads lines until one holds a value that the configuration file can store unchanged.
std::string read_value(Console& con) {
    for (;;) {
        std::string value = con.input_line();
        if (config_value_storable(value)) return value;
        // Answered the way the line editor answers a line it rejects.
        con.print_line("");
        con.print_line("Redo from start");
    }
}

// The name question on the current screen, stored as typed and confirmed folded.
bool ask_name(App& app) {
    Console& con = app.console;
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_line("");
    con.print_line("Enter your name");
    app.config.user_name = read_value(con);
    return confirm(con, Colour::kLightBlue, fold_upper(app.config.user_name), " Is Correct ?");
}

// The home-directory question on a cleared screen, stored as typed and confirmed folded.
bool ask_home_dir(App& app) {
    Console& con = app.console;
    con.clear_screen();
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_line("");
    con.print_line("Enter the path for JXLIST");
    con.print_line("        EXAMPLE...JXLIST");
    app.config.home_dir = read_value(con);
    return confirm(con, Colour::kLightBlue, fold_upper(app.config.home_dir), " Is this Correct ?");
}

// The two questions of slot k on a cleared screen and their confirmation.
bool ask_slot(App& app, int k) {
    Console& con = app.console;
    ProgramSlot& slot = app.config.slot(k);
    bool fold = k <= 2;
    con.clear_screen();
    con.set_colour(Colour::kMagenta, Colour::kBlack);
    con.print_text(DIRECTORY_PROMPT);
    con.print_line(std::to_string(k));
    std::string directory = read_value(con);
    slot.directory = fold ? fold_upper(directory) : directory;
    con.set_colour(Colour::kGreen, Colour::kBlack);
    con.print_text(PROGRAM_PROMPT);
    con.print_line(std::to_string(k));
    std::string program = read_value(con);
    slot.program = fold ? fold_upper(program) : program;
    if (k == 1) con.set_colour(Colour::kYellow, Colour::kBlack);
    con.print_line("Is this correct (Y)es/(N)o");
    return !is_no(con.input_line());
}

// The wizard from its first step; a no to the name's confirmation starts it again.
Next run_setup_wizard(App& app) {
    Console& con = app.console;
    app.files.close_files();
    con.clear_screen();
    // The file stays open, present and empty, until finish_configuration writes it.
    app.files.open_output(kConfigName, OutputMode::kInPlace);
    if (!ask_name(app)) return {ScreenId::kSetupWizard};
    ask_home_drive(app);
    while (!ask_home_dir(app)) {
    }
    require_name_and_home_dir(app);

    con.set_colour(Colour::kGreen, Colour::kBlack);
    con.print_line("The next part sets up the program");
    con.print_line("Paths and File names for your menu");
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_line(" Continue ? Y/N");
    if (is_no(con.input_line())) return {ScreenId::kFinishConfiguration};

    for (int k = 1;; ++k) {
        while (!ask_slot(app, k)) {
        }
        con.clear_screen();
        if (k == ConfigRecord::kSlots) break;
        if (k == 1) con.set_colour(Colour::kCyan, Colour::kBlack);
        con.print_line("Add Another Program ? Y/N");
        if (is_no(con.input_line())) return {ScreenId::kFinishConfiguration};
    }

    con.print_line("Menu Program Full");
    con.print_line(" ");
    if (is_no(con.input_line())) return {ScreenId::kFinishConfiguration};
    ask_root_dir(app);
    return {ScreenId::kFinishConfiguration};
}

// Writes the file, shows the closing screen for a second and goes on to the main menu.
Next finish_configuration(App& app) {
    Console& con = app.console;
    write_config(app.files, app.config);
    con.clear_screen();
    con.set_colour(Colour::kYellow + Colour::kBlink, Colour::kBlack);
    con.print_line("");
    con.print_line("");
    con.tab_to(30);
    con.print_line("Configuration Complete ");
    con.print_line(" ");
    con.wait_seconds(1);
    return {ScreenId::kMainMenu};
}

}  // namespace jx
