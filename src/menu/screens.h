// The screens of the system. Each runs to its end and names the screen that follows; the
// dispatcher loop runs them one after another, so no screen calls another.
#pragma once

#include "menu/app.h"

namespace jx {

enum class ScreenId {
    kStartUp,
    kSetupWizard,
    kFinishConfiguration,
    kMainMenu,
    kLaunchSlot,
    kEmptySlotNotice,
    kReturnHome,
    kChangeScreen,
    kCommandShell,
    kClock,
    kBlank,
    kGoodBye,
};

/// The screen to run next, with its slot number for `kLaunchSlot`.
struct Next {
    ScreenId id;
    int slot = 0;
    /// Set by the return home for `kMainMenu`: the main menu then expects the file where it is.
    bool returned_home = false;
};

Next start_up(App& app);
Next main_menu(App& app, bool returned_home);
Next launch_slot(App& app, int slot);
Next empty_slot_notice(App& app);
Next return_home(App& app);
Next command_shell_screen(App& app);
Next clock_screen(App& app);
Next blank_screen(App& app);
Next good_bye(App& app);
Next run_setup_wizard(App& app);
Next finish_configuration(App& app);
Next change_screen(App& app);

/// Handles a failure: error 62 leads to the setup wizard (unless locked); every other number
/// is reported (where it has a message) and ends the program with exit code 1.
Next error_trap(App& app, int number);
/// Does error `number` lead to the setup wizard rather than end the program? Only 62, a
/// short configuration file, and not when locked.
bool leads_to_wizard(const App& app, int number);

/// Closes every open file and ends the program with `code` (thrown as ProgramExit).
[[noreturn]] void end_program(App& app, int code);

/// Makes every file and directory operation start as a console operation does, with the
/// work waiting between two steps: the handler of a Ctrl+S that the last line, poll or wait
/// took in, and a break. `run_system_from` does this; tests that drive operations without
/// the screens do it themselves.
void connect_steps(App& app);

/// Runs the screens from the start-up until the program ends; returns the exit code.
int run_system(App& app);
/// Runs the screens from `first` on (tests start screens this way).
int run_system_from(App& app, Next first);

}  // namespace jx
