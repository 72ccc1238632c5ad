// The main menu: the box, the twelve slots, the choice line and the selection.
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/errors.h"
#include "menu/screen_parts.h"
#include "menu/screens.h"

namespace jx {

namespace {

// The menu box after 26 blanks, 25 characters inside.
const std::vector<std::string> kMenuBox =
    box_lines(26, {"", "     JX List Program     ", version_line(25)});

// The slot rows: labels "1.->  " to "12.->  ", the names starting at columns 33 and 55.
constexpr SlotRows kSlotRows{
    .columns = {{{27, 49}, {27, 49}, {27, 49}, {27, 49}, {27, 48}, {26, 48}}},
    .label_suffix = ".->  ",
};

}  // namespace

Next main_menu(App& app, bool returned_home) {
    Console& con = app.console;
    if (!config_exists(app.files)) {
        // Back home already and still no file: give up rather than loop for ever.
        if (returned_home) {
            raise_error(kFileNotFound,
                        host_path_in(app.drives.current_dir(), cp437_to_host(kConfigName)));
        }
        return {ScreenId::kReturnHome};
    }
    read_config(app.files, app.config);
    con.clear_screen();
    con.set_colour(Colour::kGreen, Colour::kBlack);
    for (const std::string& line : kMenuBox) con.print_line(line);
    con.print_line("");
    con.print_line("");
    con.set_colour(Colour::kCyan, Colour::kBlack);
    con.print_line("");
    con.print_line("");
    draw_slot_rows(con, app.config, kSlotRows);
    con.set_colour(Colour::kYellow, Colour::kBlack);
    con.print_line("");
    con.tab_to(29);
    con.print_text("(Q)uit ");
    con.set_colour(Colour::kGreen, Colour::kBlack);
    con.print_text(" (A)dd ");
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_line(" (C)hange ");
    con.set_colour(Colour::kCyan, Colour::kBlack);
    con.tab_to(33);
    con.print_line("Your Selection ");
    con.tab_to(38);
    std::string selection = fold_upper(con.input_line());

    if (int slot = slot_number(selection)) return {ScreenId::kLaunchSlot, slot};
    if (selection == "Q") return {ScreenId::kGoodBye};
    // Locked, the shell and the change screen are selections like any other unknown one.
    if (app.locked && (selection == "A" || selection == "C" || selection == "S")) {
        return {ScreenId::kMainMenu};
    }
    if (selection == "A" || selection == "C") return {ScreenId::kChangeScreen};
    if (selection == "S") return {ScreenId::kCommandShell};
    if (selection == "T") return {ScreenId::kClock};
    if (selection.empty()) return {ScreenId::kBlank};
    return {ScreenId::kMainMenu};
}

}  // namespace jx
