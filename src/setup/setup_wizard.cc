// The first-run setup wizard and the end of every configuration change.
#include <string>

#include "menu/screens.h"
#include "setup/entry_questions.h"

namespace jx {

namespace {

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

// The wizard from its first step; a no to the name's confirmation starts it again.
Next run_setup_wizard(App& app) {
    Console& con = app.console;
    app.files.close_files();
    con.clear_screen();
    // A missing file is created at once and stays open, present and empty, until
    // finish_configuration writes it; an existing one keeps its content until then, so a
    // wizard broken off at any point leaves it as it was.
    app.files.open_output(kConfigName, OutputMode::kCreateOnly);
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
