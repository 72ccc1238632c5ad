// The change screen and its entry editors.
#include <string>

#include "base/cp437.h"
#include "menu/screen_parts.h"
#include "menu/screens.h"
#include "setup/entry_questions.h"

namespace jx {

namespace {

// The slot rows: labels "1 " to "12 ", every name starting at column 27 or 47, an empty
// line after each row.
constexpr SlotRows kSlotRows{
    .columns = {{{25, 45}, {25, 45}, {25, 45}, {25, 45}, {25, 44}, {24, 44}}},
    .label_suffix = " ",
    .empty_line_after = true,
};

// The record as the screen shows it: name, drive, home directory and the twelve programs.
void draw_entries(Console& con, const ConfigRecord& config) {
    con.set_colour(Colour::kCyan, Colour::kBlack);
    con.print_text("Your name ");
    con.print_text(fold_upper(config.user_name));
    con.set_colour(Colour::kLightCyan, Colour::kBlack);
    con.print_text("YOUR DRIVE");
    con.print_line(fold_upper(config.home_drive));
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_text("Directory JXLIST is located ");
    con.set_colour(Colour::kLightBlue, Colour::kBlack);
    con.print_line(fold_upper(config.home_dir));
    con.print_line("");
    con.set_colour(Colour::kLightCyan, Colour::kBlack);
    draw_slot_rows(con, config, kSlotRows);
    con.print_line(" ");
    con.set_colour(Colour::kYellow, Colour::kBlack);
    con.print_line("Change Which Entry ? (N)ame,(P)ath,1,2,3,4,5,6,7,8,9,10,11,12");
}

// Asks for the name until the user confirms it.
void edit_name(App& app) {
    do {
        app.console.clear_screen();
    } while (!ask_name(app));
}

// Asks for the home directory until the user confirms it. Only the record changes: the
// current directory stays, and the file is written where it was read.
void edit_home_dir(App& app) {
    while (!ask_home_dir(app)) {
    }
}

// Asks for slot k's directory and program until the user confirms them.
void edit_slot(App& app, int k) {
    while (!ask_slot(app, k)) {
    }
}

}  // namespace

// Shows the configuration as the file holds it now and edits the one entry chosen.
Next change_screen(App& app) {
    Console& con = app.console;
    app.files.close_files();
    if (!config_exists(app.files)) return {ScreenId::kReturnHome};
    con.clear_screen();
    read_config(app.files, app.config);
    draw_entries(con, app.config);
    std::string choice = fold_upper(con.input_line());
    if (choice == "N") {
        edit_name(app);
    } else if (choice == "P") {
        edit_home_dir(app);
    } else if (int k = slot_number(choice)) {
        edit_slot(app, k);
    } else {
        return {ScreenId::kMainMenu};
    }
    return {ScreenId::kFinishConfiguration};
}

}  // namespace jx
