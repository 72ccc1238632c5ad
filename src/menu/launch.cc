// Launching a slot's program, the empty-slot notice and the return home.
#include <string>

#include "base/errors.h"
#include "menu/run_command.h"
#include "menu/screens.h"
#include "platform/command.h"

namespace jx {

namespace {

// Tells below what the program left on the screen how it ended, in the colours in force,
// and waits for a key, which is used up. The line is not ended until the key: a line end
// on row 24 would scroll the screen the user is reading.
void tell_failure(Console& con, std::string_view command_line, const ChildEnd& end) {
    if (con.screen().col() != 1) con.print_line("");
    std::string line(first_word(command_line));
    line += end.how == ChildEnd::How::kSignalled ? " ended by signal " : " ended with exit status ";
    line += std::to_string(end.number);
    line += " - press any key";
    con.print_text(line);
    con.wait_any_key();
    con.print_line("");
}

// Runs a command line through the interpreter in the current directory. A program that
// fails keeps its screen until a key; the interactive interpreter (an empty line) never
// does, its status being that of the user's last command.
void run_program(App& app, const std::string& command_line) {
    const ChildEnd end = run_command(app.console, app.children, app.drives, command_line);
    if (!command_line.empty() && end.failed()) tell_failure(app.console, command_line, end);
}

}  // namespace

// Changes to the slot's directory, runs its program and comes back: slot 1 starts below
// the current directory and restores the home drive, slot 2 waits 5 seconds first, slots 3
// to 5 lead back to the title screen. Locked, a slot without a program is an empty slot.
Next launch_slot(App& app, int slot) {
    const ProgramSlot program = app.config.slot(slot);
    if (program.empty()) return {ScreenId::kEmptySlotNotice};
    // Locked, a slot without a program would start an interactive interpreter: it counts as
    // empty instead.
    if (app.locked && program.program.empty()) return {ScreenId::kEmptySlotNotice};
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
