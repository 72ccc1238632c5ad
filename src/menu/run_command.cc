// Command lines run through the command interpreter with the terminal handed over to it.
#include "menu/run_command.h"

#include "base/errors.h"
#include "platform/command.h"

namespace jx {

// The work waiting between two steps first; then the interpreter's call is built and run
// with the terminal handed over. An error on the way names the command line.
ChildEnd run_command(Console& console, ChildRunner& children, const Drives& drives,
                     std::string_view command_line) {
    console.run_pending();
    ErrorSubject subject(command_line);
    const std::string dir = drives.current_dir();
    const InterpreterCall call = interpreter_call(command_line, dir, children, drives.lookup());
    ChildEnd end;
    console.run_child([&] { end = children.run(call.program, call.args, dir); });
    return end;
}

// An empty command line starts the interpreter for interactive use.
void run_shell(Console& console, ChildRunner& children, const Drives& drives) {
    run_command(console, children, drives, "");
}

}  // namespace jx
