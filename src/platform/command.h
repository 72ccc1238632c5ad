// Command lines through the command interpreter, and the interactive command interpreter.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/child.h"
#include "platform/drives.h"
#include "platform/host_fs.h"

namespace jx {

/// The longest command line the interpreter is handed.
inline constexpr std::size_t kMaxCommandLine = 124;

/// The interpreter used when COMSPEC is not set or empty.
inline constexpr std::string_view kDefaultInterpreter = "/bin/sh";
/// The search path for programs when the environment has none.
inline constexpr std::string_view kDefaultPath = "/bin:/usr/bin";

/// The command line as the interpreter gets it: `command_line` (code page 437) in host bytes,
/// its first word replaced by the real name of the executable it names without regard to
/// case, "./name" for one in `dir`, else the name of one in the directories of `path_list`
/// (colon-separated); the line as it is when there is none.
std::string host_command_line(std::string_view command_line, const std::string& dir,
                              const std::string& path_list, HostFs& fs);

/// Runs `command_line` as `INTERPRETER -c LINE` (the interpreter from COMSPEC, else
/// /bin/sh) in the current directory of the current drive, with the terminal handed over,
/// and waits for it; an empty line starts the interpreter for interactive use. Error 5 for
/// a line over 124 characters (nothing is run) or an interpreter that cannot be started,
/// 7 when there is not enough memory to start it.
void run_command(Console& console, ChildRunner& children, const Drives& drives, HostFs& fs,
                 std::string_view command_line);

/// Starts an interactive command interpreter and waits until the user leaves it.
void run_shell(Console& console, ChildRunner& children, const Drives& drives, HostFs& fs);

}  // namespace jx
