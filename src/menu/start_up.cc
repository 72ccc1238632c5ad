// The start-up with its title screen.
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/errors.h"
#include "menu/screen_parts.h"
#include "menu/screens.h"

namespace jx {

namespace {

// The title box after 27 blanks, 25 characters inside.
const std::vector<std::string> kTitleBox =
    box_lines(27, {"         JX LIST         ", "    A DOS Menu Program   ", version_line(25)});

}  // namespace

Next start_up(App& app) {
    Console& con = app.console;
    app.files.close_files();
    app.files.reset_disks();
    app.trap_armed = true;
    con.clear_screen();
    con.set_colour(Colour::kCyan, Colour::kBlack);
    // Seven empty lines on the cleared screen put the five-line title box on rows 8 to 12.
    for (int i = 0; i < 7; ++i) con.print_line("");
    for (const std::string& line : kTitleBox) con.print_line(line);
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
    // Only the wait matters; what is typed is dropped. The configuration file is looked for
    // afterwards, so one put in place while the title shows still counts.
    con.input_line();
    con.clear_screen();
    // Existence decides here; the contents are not looked at.
    if (app.files.file_exists(kConfigName)) return {ScreenId::kMainMenu};
    // Locked, there is no wizard: the administrator prepares the file.
    if (app.locked) {
        // Raised rather than returned, so that control does not reach the wizard below. The name
        // is turned from code page 437 into the host's text and joined to the current directory,
        // so the error carries the full path.
        raise_error(kFileNotFound,
                    host_path_in(app.drives.current_dir(), cp437_to_host(kConfigName)));
    }
    return {ScreenId::kSetupWizard};
}

}  // namespace jx
