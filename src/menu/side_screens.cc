// The side screens: command interpreter, clock, blank screen and good-bye.
#include "menu/screens.h"

namespace jx {

// Not built yet: each ends the program cleanly.
Next command_shell_screen(App& app) { end_program(app, 1); }
Next clock_screen(App& app) { end_program(app, 1); }
Next blank_screen(App& app) { end_program(app, 1); }
Next good_bye(App& app) { end_program(app, 1); }

}  // namespace jx
