// Command lines for the command interpreter: the interpreter and its arguments, the first
// word looked up without regard to case; the search path for programs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child.h"
#include "platform/dir_lookup.h"

namespace jx {

/// The longest command line the interpreter is handed.
inline constexpr std::size_t kMaxCommandLine = 124;

#ifdef _WIN32
/// The interpreter used when COMSPEC is not set or empty, and the switch before its line.
inline constexpr std::string_view kDefaultInterpreter = "cmd.exe";
inline constexpr std::string_view kLineSwitch = "/C";
/// The search path for programs when the environment has none (the current directory), and
/// what separates its entries.
inline constexpr std::string_view kDefaultPath = "";
inline constexpr char kPathSeparator = ';';
#else
/// The interpreter used when COMSPEC is not set or empty, and the switch before its line.
inline constexpr std::string_view kDefaultInterpreter = "/bin/sh";
inline constexpr std::string_view kLineSwitch = "-c";
/// The search path for programs when the environment has none, and what separates its entries.
inline constexpr std::string_view kDefaultPath = "/bin:/usr/bin";
inline constexpr char kPathSeparator = ':';
#endif

/// The search for a program along a search path (PATH's value; /bin:/usr/bin when it is
/// empty): calls `find_in` with the host directory of each entry in order, a relative entry
/// taken below `dir` (where the program is to run; on Windows one from the root, "\\TOOLS",
/// on the drive of `dir`) and an empty one as `dir` itself, until
/// one gives a non-empty answer, which it returns. "" when none does.
std::string search_path(std::string_view path_value, const std::string& dir,
                        const std::function<std::string(const std::string& host_dir)>& find_in);

/// The first word of a command line: its first run of characters other than blanks and
/// tabs ("" for a line of nothing else).
std::string_view first_word(std::string_view command_line);

/// What the launch puts for the program `word` (host bytes, no separator in it) names without
/// regard to case: "./name" (".\\name" on Windows) for an executable in `dir`, else the real name
/// of one in the directories of `path_value` (searched as `search_path` does); "" when there is
/// none. `path`, when given, receives the host path of the executable found.
std::string find_program(const std::string& word, const std::string& dir,
                         const std::string& path_value, DirLookup& lookup,
                         std::string* path = nullptr);

/// The command line as the interpreter gets it: `command_line` (code page 437) in host bytes,
/// its first word replaced by the real name of the executable it names without regard to
/// case, "./name" for one in `dir`, else the name of one in the directories of `path_value`
/// (searched as `search_path` does); the line as it is when there is none.
std::string host_command_line(std::string_view command_line, const std::string& dir,
                              const std::string& path_value, DirLookup& lookup);

/// A start of the command interpreter: the program and its arguments.
struct InterpreterCall {
    std::string program;
    std::vector<std::string> args;
};

/// How `command_line` runs in host directory `dir`: `INTERPRETER -c LINE` (/C on Windows; the
/// interpreter from COMSPEC, else /bin/sh; the line from `host_command_line` with PATH), or the
/// interpreter alone for interactive use when the line is empty. The environment is the
/// runner's. Error 5 for a line over 124 characters.
InterpreterCall interpreter_call(std::string_view command_line, const std::string& dir,
                                 ChildRunner& children, DirLookup& lookup);

}  // namespace jx
