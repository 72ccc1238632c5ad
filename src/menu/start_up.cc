// The start-up with its title screen, the error trap and program end.
#include <string>

#include "menu/screens.h"
#include "platform/errors.h"

namespace jx {

namespace {

// One line of the title screen: a column to tab to (0: none) and its text.
struct TitleLine {
    int column;
    const char* text;
};

// The box uses the single-line box-drawing characters of code page 437.
const std::string kTop = std::string(27, ' ') + "\xDA" + std::string(25, '\xC4') + "\xBF";
const std::string kBottom = std::string(27, ' ') + "\xC0" + std::string(25, '\xC4') + "\xD9";

std::string boxed(const char* inside) {
    return std::string(27, ' ') + "\xB3" + inside + "\xB3";
}

}  // namespace

Next start_up(App& app) {
    Console& con = app.console;
    app.files.close_files();
    app.files.reset_disks();
    app.trap_armed = true;
    con.clear_screen();
    con.set_colour(Colour::kCyan, Colour::kBlack);
    for (int i = 0; i < 7; ++i) con.print_line("");
    con.print_line(kTop);
    con.print_line(boxed("         JX LIST         "));
    con.print_line(boxed("    A DOS Menu Program   "));
    con.print_line(boxed("           2.5           "));
    con.print_line(kBottom);
    con.set_colour(Colour::kMagenta, Colour::kBlack);
    con.tab_to(29);
    con.print_line("A menu of twelve programs");
    con.tab_to(32);
    con.print_line("Written in C++");
    con.print_line("");
    con.print_line("");
    con.set_colour(Colour::kLightRed, Colour::kBlack);
    con.tab_to(35);
    con.print_line("No warranty");
    con.set_colour(Colour::kGreen, Colour::kBlack);
    con.print_line("");
    con.tab_to(35);
    con.print_line("Made by its team");
    for (int i = 0; i < 6; ++i) con.print_line("");
    con.print_line(" ");
    con.tab_to(31);
    con.print_line(" Enter to continue ");
    con.tab_to(30);
    con.input_line();
    con.clear_screen();
    if (!app.files.file_exists(kConfigName)) return {ScreenId::kSetupWizard};
    return {ScreenId::kMainMenu};
}

std::string_view trap_message(int number) {
    switch (number) {
        case kOutOfMemory: return "Out of memory error. Make more memory available";
        case kInternalError: return "Internal program error. Contact authors";
        case kFileNotFound: return "File not found...Please check your setup";
        case kDiskFull: return "DISK FULL....Need more space";
        default: return "";
    }
}

Next error_trap(App& app, int number) {
    if (number == kInputPastEnd) return {ScreenId::kSetupWizard};
    app.console.set_colour(Colour::kLightRed, Colour::kBlack);
    std::string_view message = trap_message(number);
    if (!message.empty()) app.console.print_line(message);
    app.files.close_files();
    end_program(app, 1);
}

void end_program(App& app, int code) {
    app.files.close_files();
    app.console.flush();
    throw ProgramExit{code & 0xFF};
}

}  // namespace jx
