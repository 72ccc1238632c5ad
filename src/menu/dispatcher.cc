// The one loop that runs the screens, and the report of an error that no trap takes.
#include <new>
#include <string>

#include "base/errors.h"
#include "menu/screens.h"

namespace jx {

namespace {

Next run_screen(App& app, Next next) {
    switch (next.id) {
        case ScreenId::kStartUp:
            return start_up(app);
        case ScreenId::kSetupWizard:
            return run_setup_wizard(app);
        case ScreenId::kFinishConfiguration:
            return finish_configuration(app);
        case ScreenId::kMainMenu:
            return main_menu(app, next.returned_home);
        case ScreenId::kLaunchSlot:
            return launch_slot(app, next.slot);
        case ScreenId::kEmptySlotNotice:
            return empty_slot_notice(app);
        case ScreenId::kReturnHome:
            return return_home(app);
        case ScreenId::kChangeScreen:
            return change_screen(app);
        case ScreenId::kCommandShell:
            return command_shell_screen(app);
        case ScreenId::kClock:
            return clock_screen(app);
        case ScreenId::kBlank:
            return blank_screen(app);
        case ScreenId::kGoodBye:
            return good_bye(app);
    }
    raise_error(kInternalError);
}

// An error before the trap is armed, or inside the trap itself: report where it arose,
// wait for a key and end with exit code 255.
[[noreturn]] void report_untrapped(App& app, const JxError& error) {
    app.end_error = error;
    Console& con = app.console;
    con.print_line("");
    con.print_line(std::string(error_text(error.number())) + " in module JXLIST   at address " +
                   error.address());
    try {
        app.files.close_files();
    } catch (const JxError&) {
        // The file is forgotten either way; nothing more can be done here.
    }
    con.print_line("");
    con.print_text("Press any key to return to system");
    con.wait_any_key();
    con.print_line("");
    con.flush();
    throw ProgramExit{255};
}

// Memory ran out: what the failed operation held is given back by now; the reserve is
// given back too, so the trap has room to report it.
JxError out_of_memory() {
    release_memory_reserve();
    return JxError(kOutOfMemory, SourcePlace::here());
}

// Hands a failure to the error trap, or to the report when no trap takes it. A failure
// inside the trap itself is reported as untrapped.
Next handle_failure(App& app, const JxError& error) {
    if (!app.trap_armed) report_untrapped(app, error);
    try {
        // Every number but the one that leads to the wizard ends the run here, through the trap.
        if (!leads_to_wizard(app, error.number())) app.end_error = error;
        return error_trap(app, error.number());
    } catch (const JxError& inner) {
        report_untrapped(app, inner);
    } catch (const std::bad_alloc&) {
        report_untrapped(app, out_of_memory());
    }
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
    reserve_memory();
    app.end_error.reset();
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
                next = handle_failure(app, error);
            } catch (const std::bad_alloc&) {
                next = handle_failure(app, out_of_memory());
            }
        } catch (const ProgramExit& exit) {
            return exit.code;
        }
    }
}

}  // namespace jx
