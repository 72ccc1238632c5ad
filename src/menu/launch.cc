// Launching a slot's program, the empty-slot notice and the return home.
#include "menu/screens.h"
#include "platform/errors.h"

namespace jx {

Next launch_slot(App& app, int slot) {
    if (app.config.slot(slot).empty()) return {ScreenId::kEmptySlotNotice};
    // Starting programs is not built yet: end cleanly.
    end_program(app, 1);
}

Next empty_slot_notice(App& app) {
    Console& con = app.console;
    con.clear_screen();
    con.print_line("   NO PROGRAMS LISTED IN THIS FIELD");
    con.print_line(" SELECT ADD OR CHANGE AT THE MAIN MENU");
    con.wait_seconds(2);
    return {ScreenId::kMainMenu};
}

Next return_home(App& app) {
    app.drives.change_drive(app.config.home_drive);
    app.drives.change_dir("\\");
    app.drives.change_dir(app.config.home_dir);
    app.returned_home = true;
    return {ScreenId::kMainMenu};
}

}  // namespace jx
