/*
 * Turns the command line into an Options value, or into a UsageError that main prints before it
 * ends with code 2, and holds the usage texts. The arguments are read once from left to right, and
 * the first wrong one ends the reading. At -c the rest of the line goes to take_command, so
 * options of the menu itself count only before it. Nothing is printed or run here; main acts on
 * the result.
 */
#include "menu/options.h"

#include <algorithm>

namespace jx {

namespace {

// Reads -c's command and its arguments, the rest of the command line, as a shell does.
std::variant<Options, UsageError> take_command(Options options,
                                               const std::vector<std::string>& args,
                                               std::size_t at) {
    // What sshd, scp, rsync and git hand a login shell, and what programs run as $SHELL -c.
    if (options.locked) {
        // The false becomes show_usage, so main prints this message without the usage line. Only a
        // --locked before -c gets here; one after it is a word of the command.
        return UsageError{"-c COMMAND refused: a locked menu runs no command given to it", false};
    }
    if (options.check) return UsageError{"--check and -c cannot be used together"};
    if (at + 1 >= args.size()) return UsageError{"-c needs a command"};
    // For jxlist --ascii -c ls x, at is 2 and the command becomes ls and x. The size test above
    // ensures at least one word, though that word may be empty.
    options.command.emplace(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    return options;
}

}  // namespace

// args[0] is the program's name and is skipped; an empty vector gives the default options. --help
// and --version only set a flag, so a wrong argument after them is still an error.
std::variant<Options, UsageError> parse_options(const std::vector<std::string>& args) {
    Options options;
    bool only_operands = false;
    // Only --check takes an operand, FILE, wherever it stands before -c, whose command and
    // arguments are the rest of the line.
    const auto first = args.begin() + (args.empty() ? 0 : 1);
    const auto own = std::find(first, args.end(), "-c");
    // Looking ahead lets FILE stand before --check: in jxlist my.cfg --check the file is met
    // first. Without -c, own is the end and the whole line is searched.
    const bool checking = std::find(first, own, "--check") != own;
    bool file_given = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first -- is a marker; a second one is taken as an operand.
        if (!only_operands && arg == "--") {
            only_operands = true;
        } else if (only_operands || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!checking || file_given) return UsageError{"unexpected argument '" + arg + "'"};
            options.check_file = arg;
            file_given = true;
        } else if (arg == "-c") {
            // Must come before the starts_with test below, which -c alone would also pass.
            return take_command(options, args, i);
        } else if (arg.starts_with("-c")) {
            return UsageError{"unknown option '" + arg +
                              "' (the command goes in an argument of its own: -c COMMAND)"};
        } else if (arg == "--check") {
            options.check = true;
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
    // The look-ahead ignores --, so in jxlist -- --check it finds --check, yet the loop takes that
    // word as the file and leaves options.check false. Such a line is refused here.
    if (file_given && !options.check) {
        return UsageError{"unexpected argument '" + options.check_file + "'"};
    }
    return options;
}

// The program's name in the usage lines: the Windows build's file is jxlist.exe.
#ifdef _WIN32
#define JX_PROGRAM "jxlist.exe"
#else
// A macro, because only string literals join with their neighbours in the texts below.
#define JX_PROGRAM "jxlist"
#endif

const char* usage_line() {
    return "Usage: " JX_PROGRAM
           " [--locked] [--ascii] [--check [FILE]] | -c COMMAND [ARG...]\n"
           "Try '" JX_PROGRAM " --help' for more information.\n";
}

const char* usage_text() {
    // The exit statuses listed here are set elsewhere, such as 255 in report_untrapped and 1 in
    // error_trap, and must change together with them.
    return "Usage: " JX_PROGRAM
           " [--locked] [--ascii]\n"
           "       " JX_PROGRAM
           " [--locked] [--ascii] --check [FILE]\n"
           "       " JX_PROGRAM
           " -c COMMAND [ARG...]\n"
           "       " JX_PROGRAM
           " --help | --version\n"
           "\n"
           "JX LIST is a full-screen menu of up to twelve programs for a terminal of at\n"
           "least 80x24. Type a program's number and Enter to start it; the menu comes\n"
           "back when the program ends. Q quits, A or C changes an entry, S opens a\n"
           "shell, T shows a clock, Enter alone blanks the screen.\n"
           "\n"
           "Options:\n"
           "  --locked     keep the user in the menu (for a login shell or a kiosk):\n"
           "               S, A and C do nothing, a slot without a program is empty,\n"
           "               and a missing or short JXLIST.CFG is an error, not the wizard\n"
           "  --ascii      draw in plain ASCII (boxes of + - |) whatever the locale\n"
           "  --check [FILE]\n"
           "               check JXLIST.CFG here (or FILE) as the menu would read it:\n"
           "               each slot's directory and program, the home directory; no\n"
           "               terminal needed, no file changed\n"
           "  -c COMMAND   run COMMAND [ARG...] with /bin/sh -c, as a login shell does\n"
           "               for ssh, scp and $SHELL -c (refused with --locked)\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the name and version and exit\n"
           "\n"
           "The menu is kept in JXLIST.CFG (any letter case) in the current directory;\n"
           "without it a setup wizard asks for the entries and writes it there\n"
           "(with --locked, there is no wizard: the program ends with an error).\n"
           "\n"
           "Exit status:\n"
           "  0    --help, --version, or a break (Ctrl+C at a prompt, or SIGINT);\n"
           "       --check: all is well (warnings alone included)\n"
           "  1    Q (quit), an error that ended the program, or no terminal;\n"
           "       --check: something is wrong\n"
           "  2    a wrong command line, or -c with --locked\n"
           "  129  hang-up       143  SIGTERM\n"
           "  255  an error that the error trap could not take\n"
           "  -c COMMAND ends with the command's own status.\n"
           "\n"
           "See jxlist(1) for the screens, the file and the login-shell use.\n";
}

}  // namespace jx
