// The one loop that runs the screens, and the report of an error that no trap takes.
#include <string>

#include "menu/screens.h"
#include "platform/errors.h"

namespace jx {

namespace {

Next run_screen(App& app, Next next) {
    switch (next.id) {
        case ScreenId::kStartUp: return start_up(app);
        case ScreenId::kSetupWizard: return run_setup_wizard(app);
        case ScreenId::kFinishConfiguration: return finish_configuration(app);
        case ScreenId::kMainMenu: return main_menu(app);
        case ScreenId::kLaunchSlot: return launch_slot(app, next.slot);
        case ScreenId::kEmptySlotNotice: return empty_slot_notice(app);
        case ScreenId::kReturnHome: return return_home(app);
        case ScreenId::kChangeScreen: return change_screen(app);
        case ScreenId::kCommandShell: return command_shell_screen(app);
        case ScreenId::kClock: return clock_screen(app);
        case ScreenId::kBlank: return blank_screen(app);
        case ScreenId::kGoodBye: return good_bye(app);
    }
    raise_error(kInternalError);
}

// An error before the trap is armed, or inside the trap itself: report where it arose,
// wait for a key and end with exit code 255.
[[noreturn]] void report_untrapped(App& app, const JxError& error) {
    Screen& screen = app.console.screen();
    screen.new_line();
    std::string line = std::string(error_text(error.number())) + " in module JXLIST   at address " +
                       error.address();
    screen.print_text(line);
    screen.new_line();
    try {
        app.files.close_files();
    } catch (const JxError&) {
        // The file is forgotten either way; nothing more can be done here.
    }
    screen.new_line();
    screen.print_text("Press any key to return to system");
    app.console.wait_any_key();
    screen.new_line();
    app.console.flush();
    throw ProgramExit{255};
}

}  // namespace

void connect_steps(App& app) {
    Console& console = app.console;
    app.files.set_before_step([&console] { console.run_pending(); });
    app.drives.set_before_step([&console] { console.run_pending(); });
}

int run_system(App& app) { return run_system_from(app, Next{ScreenId::kStartUp}); }

int run_system_from(App& app, Next first) {
    connect_steps(app);
    app.console.set_close_files([&app] {
        try {
            app.files.close_files();
        } catch (const JxError&) {
        }
    });
    Next next = first;
    for (;;) {
        try {
            try {
                app.console.between_steps();
                next = run_screen(app, next);
            } catch (const JxError& error) {
                if (!app.trap_armed) report_untrapped(app, error);
                try {
                    next = error_trap(app, error.number());
                } catch (const JxError& inner) {
                    report_untrapped(app, inner);
                }
            }
        } catch (const ProgramExit& exit) {
            return exit.code;
        }
    }
}

}  // namespace jx
