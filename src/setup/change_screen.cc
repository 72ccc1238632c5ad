// The change screen and its entry editors.
#include "menu/screens.h"

namespace jx {

// Not built yet: ends the program cleanly.
Next change_screen(App& app) { end_program(app, 1); }

}  // namespace jx
