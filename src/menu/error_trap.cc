// The error trap: where every failure ends up once the start-up has armed it.
#include <string_view>

#include "base/errors.h"
#include "menu/screens.h"

namespace jx {

Next error_trap(App& app, int number) {
    if (number == kInputPastEnd) return {ScreenId::kSetupWizard};
    app.console.set_colour(Colour::kLightRed, Colour::kBlack);
    std::string_view message = trap_message(number);
    if (!message.empty()) app.console.print_line(message);
    app.files.close_files();
    end_program(app, 1);
}

}  // namespace jx
