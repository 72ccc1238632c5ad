// The first-run setup wizard and the end of every configuration change.
#include "menu/screens.h"

namespace jx {

// Not built yet: ends the program cleanly.
Next run_setup_wizard(App& app) { end_program(app, 1); }

Next finish_configuration(App& app) {
    write_config(app.files, app.config);
    return {ScreenId::kMainMenu};
}

}  // namespace jx
