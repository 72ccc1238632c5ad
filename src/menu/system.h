// One system built on the platform's parts: the drives, the file layer, the console and the
// `App` over them, wired as the program runs them. The program chooses the real parts, the
// tests their own; everything else is wired here, once.
#pragma once

#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "menu/app.h"
#include "platform/child.h"
#include "platform/clock_and_start_dir.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_fs.h"

namespace jx {

/// What the host gives a system, each part by name.
struct PlatformParts {
    Terminal& terminal;
    HostFs& fs;
    ChildRunner& children;
    WallClock& clock;
    /// The host directory of each drive letter.
    DriveRoots roots;
    /// The host directory the program started in: its drive is current, it is that drive's
    /// current directory.
    std::string start_dir;
    /// How the terminal takes the function that its handler of a fatal signal calls before it
    /// restores the terminal (then the running child is ended); nullptr for a terminal that
    /// has no such handler.
    void (*set_crash_hook)(void (*hook)()) = nullptr;
    /// --locked, a kiosk.
    bool locked = false;
};

/// A system before its start-up: its drives start on `start_dir`, its file and directory
/// operations start as console operations do, the console's idle work (while it waits for
/// a key) is what the file system put off, and a crash ends the running child.
class System {
  public:
    explicit System(const PlatformParts& parts);
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    App& app() { return m_app; }
    Console& console() { return m_console; }
    Drives& drives() { return m_drives; }
    FileLayer& files() { return m_files; }

  private:
    Drives m_drives;
    FileLayer m_files;
    Console m_console;
    App m_app;
};

}  // namespace jx
