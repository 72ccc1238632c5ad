// The command line: the arguments in, the options or the reason they cannot be used out.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace jx {

/// What a good command line asks for.
struct Options {
    bool help = false;     ///< --help: the usage on standard output, nothing else
    bool version = false;  ///< --version: the name and version, nothing else
    bool locked = false;   ///< --locked: the shell and the change screen are not offered
    bool ascii = false;    ///< --ascii: plain ASCII on the terminal, whatever the locale
};

/// A command line that cannot be used; the program says why and ends with exit code 2.
struct UsageError {
    std::string message;     ///< one line, without the program's name
    bool show_usage = true;  ///< false for -c COMMAND, which gets its line alone
};

/// Reads `args` (`args[0]` is the program's name, as in argv, and is not looked at: a login
/// shell's "-jxlist" runs as usual). Options may come in any order and more than once;
/// any operand, unknown option or -c (alone or with its command glued on) is a usage error,
/// reported for the first one found.
std::variant<Options, UsageError> parse_options(const std::vector<std::string>& args);

/// The usage printed by --help and after a usage error.
const char* usage_text();

}  // namespace jx
