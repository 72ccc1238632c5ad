// The program's end: every file closed, the screen sent out, the exit code thrown.
#include "base/errors.h"
#include "menu/screens.h"

namespace jx {

void end_program(App& app, int code) {
    app.files.close_files();
    app.console.flush();
    throw ProgramExit{code & 0xFF};
}

}  // namespace jx
