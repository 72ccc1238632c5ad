#include "menu/options.h"

namespace jx {

std::variant<Options, UsageError> parse_options(const std::vector<std::string>& args) {
    Options options;
    bool only_operands = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!only_operands && arg == "--") {
            only_operands = true;
        } else if (only_operands || arg.empty() || arg[0] != '-' || arg == "-") {
            return UsageError{"unexpected argument '" + arg + "'"};
        } else if (arg.starts_with("-c")) {
            // What sshd, scp and su hand a login shell to run a command ("-c COMMAND", or the
            // command glued to it): a menu runs none.
            return UsageError{
                "-c COMMAND refused: jxlist is a menu and runs no command given to it", false};
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--locked") {
            options.locked = true;
        } else if (arg == "--ascii") {
            options.ascii = true;
        } else {
            return UsageError{"unknown option '" + arg + "'"};
        }
    }
    return options;
}

const char* usage_text() {
    return "Usage: jxlist [--locked] [--ascii]\n"
           "       jxlist --help | --version\n"
           "\n"
           "JX LIST is a full-screen menu of up to twelve programs for a terminal of at\n"
           "least 80x24. Type a program's number and Enter to start it; the menu comes\n"
           "back when the program ends. Q quits, A or C changes an entry, S opens a\n"
           "shell, T shows a clock, Enter alone blanks the screen.\n"
           "\n"
           "Options:\n"
           "  --locked     keep the user in the menu: S, A and C do nothing (for a\n"
           "               login shell or a kiosk)\n"
           "  --ascii      draw in plain ASCII (boxes of + - |) whatever the locale\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the name and version and exit\n"
           "\n"
           "The menu is kept in JXLIST.CFG (any letter case) in the current directory;\n"
           "without it a setup wizard asks for the entries and writes it there.\n"
           "\n"
           "Exit status:\n"
           "  0    --help, --version, or a break (Ctrl+C at a prompt, or SIGINT)\n"
           "  1    Q (quit), an error that ended the program, or no terminal\n"
           "  2    a wrong command line, or -c COMMAND\n"
           "  129  hang-up       143  SIGTERM\n"
           "  255  an error that the error trap could not take\n"
           "\n"
           "See jxlist(1) for the screens, the file and the login-shell use.\n";
}

}  // namespace jx
