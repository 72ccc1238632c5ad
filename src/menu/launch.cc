// Launching a slot's program, the empty-slot notice and the return home.
#include "base/errors.h"
#include "menu/run_command.h"
#include "menu/screens.h"

namespace jx {

namespace {

// Runs a command line through the interpreter in the current directory.
void run_program(App& app, const std::string& command_line) {
    run_command(app.console, app.children, app.drives, command_line);
}

}  // namespace

// Changes to the slot's directory, runs its program and comes back: slot 1 starts below
// the current directory and restores the home drive, slot 2 waits 5 seconds first, slots 3
// to 5 lead back to the title screen.
Next launch_slot(App& app, int slot) {
    const ProgramSlot program = app.config.slot(slot);
    if (program.empty()) return {ScreenId::kEmptySlotNotice};
    Drives& drives = app.drives;

    if (slot == 1) {
        drives.change_dir(program.directory);
        run_program(app, program.program);
        drives.change_drive(app.config.home_drive);
        drives.change_dir("\\");
        drives.change_dir(app.config.home_dir);
        return {ScreenId::kMainMenu};
    }

    drives.change_dir("\\");
    drives.change_dir(program.directory);
    if (slot == 2) app.console.wait_seconds(5);
    run_program(app, program.program);
    // The drive the program left current stays current.
    drives.change_dir("\\");
    drives.change_dir(app.config.home_dir);
    if (slot >= 3 && slot <= 5) return {ScreenId::kStartUp};
    return {ScreenId::kMainMenu};
}

// Tells the user the slot is empty, for two seconds or until a key.
Next empty_slot_notice(App& app) {
    Console& con = app.console;
    con.clear_screen();
    con.print_line("   NO PROGRAMS LISTED IN THIS FIELD");
    con.print_line(" SELECT ADD OR CHANGE AT THE MAIN MENU");
    con.wait_seconds(2);
    return {ScreenId::kMainMenu};
}

// Changes to the home drive, its root and the home directory; the main menu then expects
// the configuration file there.
Next return_home(App& app) {
    app.drives.change_drive(app.config.home_drive);
    app.drives.change_dir("\\");
    app.drives.change_dir(app.config.home_dir);
    return {.id = ScreenId::kMainMenu, .returned_home = true};
}

}  // namespace jx
