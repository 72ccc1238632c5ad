// Command lines run through the command interpreter with the terminal handed over to it.
#pragma once

#include <string_view>

#include "console/console.h"
#include "platform/child.h"
#include "platform/drives.h"

namespace jx {

/// Runs `command_line` as `INTERPRETER -c LINE` (the interpreter from COMSPEC, else
/// /bin/sh) in the current directory of the current drive, with the terminal handed over,
/// and waits for it; an empty line starts the interpreter for interactive use. Names are
/// looked up through the drives' lookup. Tells how the interpreter ended. Error 5 for
/// a line over 124 characters (nothing is run) or an interpreter that cannot be started,
/// 7 when there is not enough memory to start it.
ChildEnd run_command(Console& console, ChildRunner& children, const Drives& drives,
                     std::string_view command_line);

/// Starts an interactive command interpreter and waits until the user leaves it; how it
/// ended tells nothing (the status of the user's last command), so nothing is told.
void run_shell(Console& console, ChildRunner& children, const Drives& drives);

}  // namespace jx
