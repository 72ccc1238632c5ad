// The main menu: the box, the twelve slots, the choice line and the selection.
#include <string>

#include "console/cp437.h"
#include "menu/screens.h"
#include "platform/errors.h"

namespace jx {

namespace {

const std::string kMenuTop = std::string(26, ' ') + "\xDA" + std::string(25, '\xC4') + "\xBF";
const std::string kMenuEmpty = std::string(26, ' ') + "\xB3" + std::string(25, ' ') + "\xB3";
const std::string kMenuName = std::string(26, ' ') + "\xB3     JX List Program     \xB3";
const std::string kMenuVersion = std::string(26, ' ') + "\xB3           2.5           \xB3";
const std::string kMenuBottom = std::string(26, ' ') + "\xC0" + std::string(25, '\xC4') + "\xD9";

// Columns of the two entries of each slot row; the names start at columns 33 and 55.
struct SlotRow {
    int left_column;
    int right_column;
};
constexpr SlotRow kRows[6] = {{27, 49}, {27, 49}, {27, 49}, {27, 49}, {27, 48}, {26, 48}};

std::string label(int slot) { return std::to_string(slot) + ".->  "; }

}  // namespace

Next main_menu(App& app) {
    Console& con = app.console;
    if (!config_exists(app.files)) {
        // Back home already and still no file: give up rather than loop for ever.
        if (app.returned_home) raise_error(kFileNotFound);
        return {ScreenId::kReturnHome};
    }
    app.returned_home = false;
    read_config(app.files, app.config);
    con.clear_screen();
    con.set_colour(Colour::kGreen, Colour::kBlack);
    con.print_line(kMenuTop);
    con.print_line(kMenuEmpty);
    con.print_line(kMenuName);
    con.print_line(kMenuVersion);
    con.print_line(kMenuBottom);
    con.print_line("");
    con.print_line("");
    con.set_colour(Colour::kCyan, Colour::kBlack);
    con.print_line("");
    con.print_line("");
    for (auto& slot : app.config.slots) slot.program = fold_upper(slot.program);
    for (int row = 0; row < 6; ++row) {
        int left = 2 * row + 1;
        con.tab_to(kRows[row].left_column);
        con.print_text(label(left));
        con.print_text(app.config.slot(left).program);
        con.tab_to(kRows[row].right_column);
        con.print_text(label(left + 1));
        con.print_line(app.config.slot(left + 1).program);
    }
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
    if (selection == "A" || selection == "C") return {ScreenId::kChangeScreen};
    if (selection == "S") return {ScreenId::kCommandShell};
    if (selection == "T") return {ScreenId::kClock};
    if (selection.empty()) return {ScreenId::kBlank};
    return {ScreenId::kMainMenu};
}

}  // namespace jx
