// The error trap: where every failure ends up once the start-up has armed it.
#include <string_view>

#include "base/errors.h"
#include "menu/screens.h"

namespace jx {

// Locked, there is no wizard: a short file ends the program like any other error.
bool leads_to_wizard(const App& app, int number) { return number == kInputPastEnd && !app.locked; }

Next error_trap(App& app, int number) {
    if (leads_to_wizard(app, number)) return {ScreenId::kSetupWizard};
    app.console.set_colour(Colour::kLightRed, Colour::kBlack);
    std::string_view message = trap_message(number);
    if (!message.empty()) app.console.print_line(message);
    app.files.close_files();
    end_program(app, 1);
}

}  // namespace jx
