// The one owner of the system's state, passed to every screen.
#pragma once

#include <optional>

#include "base/errors.h"
#include "config/config.h"
#include "console/console.h"
#include "platform/child.h"
#include "platform/clock_and_start_dir.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_fs.h"

namespace jx {

/// Everything a screen works with: the console, the platform seams and the record.
struct App {
    Console& console;
    FileLayer& files;
    Drives& drives;
    HostFs& fs;
    ChildRunner& children;
    WallClock& clock;

    ConfigRecord config{};
    /// Armed by the start-up; from then on failures go to the error trap.
    bool trap_armed = false;
    /// The error that ended the run, through the error trap or as an error no trap took;
    /// reported on standard error once the terminal is restored.
    std::optional<JxError> end_error{};
    /// --locked, a kiosk: the selections that leave the menu's control (S, A, C) match no
    /// row, a slot without a program is empty, and no wizard is offered (a missing or short
    /// configuration file ends the program).
    bool locked = false;
};

/// What a system is built on, each part by name.
struct AppParts {
    Console& console;
    FileLayer& files;
    Drives& drives;
    HostFs& fs;
    ChildRunner& children;
    WallClock& clock;
    /// --locked, a kiosk: the selections that leave the menu's control (S, A, C) match no
    /// row, a slot without a program is empty, and no wizard is offered (a missing or short
    /// configuration file ends the program).
    bool locked = false;
};

/// The state of a system on `parts` before its start-up: an empty record, the trap not armed.
inline App make_app(const AppParts& parts) {
    return App{.console = parts.console,
               .files = parts.files,
               .drives = parts.drives,
               .fs = parts.fs,
               .children = parts.children,
               .clock = parts.clock,
               .locked = parts.locked};
}

}  // namespace jx
