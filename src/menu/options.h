// The command line: the arguments in, the options or the reason they cannot be used out.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace jx {

/// What a good command line asks for.
struct Options {
    bool help = false;         ///< --help: the usage on standard output, nothing else
    bool version = false;      ///< --version: the name and version, nothing else
    bool locked = false;       ///< --locked: the shell and the change screen are not offered
    bool ascii = false;        ///< --ascii: plain ASCII on the terminal, whatever the locale
    bool check = false;        ///< --check: the configuration checked and reported, no menu
    std::string check_file{};  ///< --check FILE: the file checked ("" : JXLIST.CFG here)
    /// -c COMMAND [ARG...]: the command and its arguments for /bin/sh -c, no menu.
    std::optional<std::vector<std::string>> command{};
};

/// A command line that cannot be used; the program says why and ends with exit code 2.
struct UsageError {
    std::string message;  ///< one line, without the program's name
    bool show_usage =
        true;  ///< false for -c COMMAND refused by --locked, which gets its line alone
};

/// Reads `args` (`args[0]` is the program's name, as in argv, and is not looked at: a login
/// shell's "-jxlist" runs as usual). Options may come in any order and more than once; -c
/// takes the next argument as its command and every one after it as the command's (as a
/// shell does), and is refused after --locked or --check. --check takes at most one operand,
/// FILE; any other operand, an unknown option, -c without a command or with the command
/// glued to it is a usage error, reported for the first one found.
std::variant<Options, UsageError> parse_options(const std::vector<std::string>& args);

/// The usage printed by --help.
const char* usage_text();

/// The one line of usage and the pointer to --help printed after a usage error.
const char* usage_line();

}  // namespace jx
