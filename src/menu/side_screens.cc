// The side screens: command interpreter, clock, blank screen and good-bye.
#include <string>
#include <vector>

#include "menu/run_command.h"
#include "menu/screen_parts.h"
#include "menu/screens.h"

namespace jx {

namespace {

// The good-bye frame, 45 columns wide.
const std::vector<std::string> kFrame =
    box_lines(0, {"  Good-Bye. Thanks for using this program  "});

// The Ctrl+S handler of the clock and the blank screen: it only clears the screen.
void clear_on_ctrl_s(Console& con) { con.clear_screen(); }

// Arms the Ctrl+S trap with the clearing handler.
void trap_clear(Console& con) {
    con.trap_ctrl_s([&con] { clear_on_ctrl_s(con); });
}

// Prints `count` empty lines.
void empty_lines(Console& con, int count) {
    for (int i = 0; i < count; ++i) con.print_line("");
}

}  // namespace

// An interactive command interpreter on a cleared white-on-black screen.
Next command_shell_screen(App& app) {
    app.console.set_colour(Colour::kWhite, Colour::kBlack);
    app.console.clear_screen();
    run_shell(app.console, app.children, app.drives);
    return {ScreenId::kMainMenu};
}

// The time and the date, drawn afresh every second until a key is pressed.
Next clock_screen(App& app) {
    Console& con = app.console;
    con.clear_screen();
    trap_clear(con);
    for (;;) {
        if (!con.poll_key().empty()) return {ScreenId::kMainMenu};
        empty_lines(con, 3);
        con.set_colour(Colour::kLightBlue, Colour::kBlack);
        con.tab_to(24);
        con.print_text("The current time is  ");
        con.set_colour(Colour::kBrightWhite, Colour::kBlack);
        con.print_text(format_time(app.clock.now()));
        con.set_colour(Colour::kLightBlue, Colour::kBlack);
        con.print_line("");
        con.print_line("");
        con.set_colour(Colour::kLightBlue, Colour::kBlack);
        con.tab_to(25);
        con.print_text("Todays Date is  ");
        con.set_colour(Colour::kYellow, Colour::kBlack);
        con.print_line(format_date(app.clock.now()));
        empty_lines(con, 2);
        con.set_colour(Colour::kWhite, Colour::kBlack);
        con.tab_to(30);
        con.print_line("ENTER TO RETURN");
        // A key ends the wait early and stays queued for the poll above.
        con.wait_seconds(1);
        con.clear_screen();
    }
}

// A black screen until a key is pressed. A pass that leaves the screen as it found it shows
// that every further pass would too, until something comes in: the loop then sleeps until a
// key, a Ctrl+S, a signal or a resize.
Next blank_screen(App& app) {
    Console& con = app.console;
    con.clear_screen();
    trap_clear(con);
    for (;;) {
        if (!con.poll_key().empty()) {
            con.set_colour(Colour::kWhite, Colour::kBlack);
            return {ScreenId::kMainMenu};
        }
        const Screen before = con.screen();
        con.clear_screen();
        con.set_colour(Colour::kBlack, Colour::kBlack);
        if (con.screen() == before) con.wait_for_input();
    }
}

// The good-bye frame on rows 9 to 11 for five seconds, then the end with exit code 1.
Next good_bye(App& app) {
    Console& con = app.console;
    app.files.close_files();
    con.clear_screen();
    con.set_colour(Colour::kLightGreen, Colour::kBlack);
    empty_lines(con, 8);
    for (const std::string& row : kFrame) {
        con.tab_to(20);
        con.print_line(row);
    }
    con.set_colour(Colour::kWhite, Colour::kBlack);
    con.wait_seconds(5);
    con.clear_screen();
    end_program(app, 1);
}

}  // namespace jx
