/*
 * Builds the parts in the order the class declares its members, which must hold because the file
 * layer takes the drives and the App takes all three.
 */
#include "menu/system.h"

#include "menu/screens.h"

namespace jx {

System::System(const PlatformParts& parts)
    : m_drives(parts.fs, parts.roots, parts.start_dir),
      m_files(parts.fs, m_drives),
      m_console(parts.terminal),
      m_app(make_app({.console = m_console,
                      .files = m_files,
                      .drives = m_drives,
                      .fs = parts.fs,
                      .children = parts.children,
                      .clock = parts.clock,
                      .locked = parts.locked})) {
    // A crash while a child runs ends the child's process group too.
    if (parts.set_crash_hook != nullptr) parts.set_crash_hook(end_running_child);
    // The idle work outlives this constructor, so it captures the file system itself, not `parts`.
    HostFs& fs = parts.fs;
    m_console.set_idle_work([&fs] { fs.finish_deferred(); });
    connect_steps(m_app);
}

}  // namespace jx
