// `jxlist --check`: the configuration file read as the menu reads it, and a report of what the
// menu and its launches would find.
#pragma once

#include <string>

#include "base/errors.h"
#include "platform/drives.h"
#include "platform/host_fs.h"

namespace jx {

/// What the check looks at: the host file system, its drives, where it runs and which file.
struct CheckRequest {
    HostFs& fs;
    DriveRoots roots;
    std::string start_dir;   ///< host directory the program runs in
    std::string file;        ///< host path as given (relative to `start_dir`); "": JXLIST.CFG
    std::string path_value;  ///< the search path for programs (PATH's value)
    TerminalText shown;      ///< how standard output shows text
    bool locked = false;     ///< --locked: no shell from a slot, no wizard for a short file
};

/// What the check found: the report for standard output, a line for standard error when the
/// file could not be read, and the exit code (0 all is well, warnings alone included; 1
/// something is wrong).
struct CheckResult {
    std::string report;
    std::string error;
    int code = 0;
};

/// Reads the file with the menu's reader and reports, slot by slot, the program and the
/// directory, whether the directory exists (slot 1 below the home directory, the others
/// below the root of the home drive) and where the launch finds the program's first word
/// (the slot's directory, then the search path, letter case ignored); then the user name,
/// the home drive and directory. Warns of line feed line ends and of text that looks like
/// UTF-8. Touches no file: it opens the file for reading only. Every text of the file and
/// every host name is shown through `TerminalText`, never raw.
CheckResult check_configuration(const CheckRequest& request);

}  // namespace jx
