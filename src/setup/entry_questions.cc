// The questions that the setup wizard and the change screen share.
#include "setup/entry_questions.h"

#include <string>

#include "base/cp437.h"

namespace jx {

// The confirmation of the name, the home drive and the home directory.
bool confirm(Console& con, Colour value_colour, std::string_view value, std::string_view question) {
    con.set_colour(value_colour, Colour::kBlack);
    con.tab_to(3);
    con.print_text(value);
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_text(question);
    con.set_colour(Colour::kYellow, Colour::kBlack);
    con.print_line(" Y/N");
    con.set_colour(Colour::kWhite, Colour::kBlack);
    return !is_no(con.input_line());
}

// Only a single "N" or "n" is a no.
bool is_no(std::string_view answer) { return answer == "N" || answer == "n"; }

// Reads lines until one holds a value that the configuration file can store unchanged.
std::string read_value(Console& con) {
    for (;;) {
        std::string value = con.input_line();
        if (config_value_storable(value)) return value;
        // Answered the way the line editor answers a line it rejects.
        con.print_line("");
        con.print_line("Redo from start");
    }
}

// The name question on the current screen, stored as typed and confirmed folded.
bool ask_name(App& app) {
    Console& con = app.console;
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_line("");
    con.print_line("Enter your name");
    app.config.user_name = read_value(con);
    return confirm(con, Colour::kLightBlue, fold_upper(app.config.user_name), " Is Correct ?");
}

// The home-directory question on a cleared screen, stored as typed and confirmed folded.
bool ask_home_dir(App& app) {
    Console& con = app.console;
    con.clear_screen();
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.print_line("");
    con.print_line("Enter the path for JXLIST");
    con.print_line("        EXAMPLE...JXLIST");
    app.config.home_dir = read_value(con);
    return confirm(con, Colour::kLightBlue, fold_upper(app.config.home_dir), " Is this Correct ?");
}

// The two questions of slot k on a cleared screen and their confirmation.
bool ask_slot(App& app, int k) {
    Console& con = app.console;
    ProgramSlot& slot = app.config.slot(k);
    const bool fold_directory = k <= 2;
    con.clear_screen();
    con.set_colour(Colour::kMagenta, Colour::kBlack);
    con.print_text(DIRECTORY_PROMPT);
    con.print_line(std::to_string(k));
    std::string directory = read_value(con);
    slot.directory = fold_directory ? fold_upper(directory) : directory;
    con.set_colour(Colour::kGreen, Colour::kBlack);
    con.print_text(PROGRAM_PROMPT);
    con.print_line(std::to_string(k));
    // A command line keeps its letter case: its arguments mean what they say.
    slot.program = read_value(con);
    if (k == 1) con.set_colour(Colour::kYellow, Colour::kBlack);
    con.print_line("Is this correct (Y)es/(N)o");
    return !is_no(con.input_line());
}

}  // namespace jx
