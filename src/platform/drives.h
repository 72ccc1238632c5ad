// Drive letters and current directories over a case-sensitive host file system.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_lookup.h"
#include "platform/host_fs.h"

namespace jx {

/// Host directory of a drive letter (upper case), or nothing when that drive does not exist.
using DriveRoots = std::function<std::optional<std::string>(char letter)>;

/// The Linux mapping: C is "/", another letter X is /mnt/x when that directory exists.
DriveRoots linux_drive_roots(HostFs& fs);
/// The Windows mapping (the Windows build only): the system's drive letters, X as "X:/".
DriveRoots windows_drive_roots();
/// The mapping of the host the program runs on: Linux's, or the system's own on Windows.
DriveRoots host_drive_roots(HostFs& fs);

/// The drive letter (upper case) that the character `c` names after folding to upper case,
/// or 0 when it is not a letter A to Z.
char drive_letter(char c);

/// A file name split into the host directory holding it and its last component, a code page
/// 437 text as given (empty when the name ends in a separator, names only a drive, or ends
/// in "." or "..": then `dir` is the named directory itself).
struct ParentDir {
    std::string dir;
    std::string last;
};

/// Where a file name points: the host directory holding it, and the entry's host name
/// (the existing entry's own name, or the upper-case form when there is none).
struct FileTarget {
    std::string dir;
    std::string name;
    bool exists = false;
    EntryKind kind = EntryKind::kOther;
    std::string path() const { return host_path_in(dir, name); }
};

/// The current drive and every drive's current directory. Names are code page 437 texts
/// with "\" or "/" separators and an optional "X:" drive prefix; they are matched component
/// by component without regard to case, and ".." never climbs above a drive's root.
class Drives {
  public:
    /// Starts on the drive holding `host_cwd` (the deepest drive root containing it, C
    /// otherwise) with that directory current; every other drive starts at its root.
    Drives(HostFs& fs, DriveRoots roots, const std::string& host_cwd);

    /// Runs `step` at the start of every change of drive or directory: the work waiting
    /// between two steps of the program (a pending Ctrl+S handler, a break).
    void set_before_step(std::function<void()> step) { m_before_step = std::move(step); }

    /// The lookup of names in host directories that every resolution goes through; what it
    /// remembers serves the file layer and the command lines too.
    DirLookup& lookup() const { return m_lookup; }

    char current_drive() const { return m_current; }
    /// Host path of the current directory of `drive`, the current drive when 0.
    std::string current_dir(char drive = 0) const;

    /// Makes the drive named by the first letter of `text` current. Empty text: nothing.
    /// Error 5 when the first character is not a letter, 68 when the drive does not exist.
    void change_drive(std::string_view text);
    /// Makes `path` the current directory of its drive. Error 76 when it is empty or does
    /// not exist (the current directories are then unchanged), 75 when access is denied; the
    /// error names the full host path tried and the host's reason.
    void change_dir(std::string_view path);

    /// Resolves a file name: every directory on the way must exist (error 76, naming the full
    /// host path tried), the drive too (68). The last component is looked up without regard
    /// to case; `exists` tells whether an entry was found. A name ending in a separator names
    /// the directory itself, with an empty `name`.
    FileTarget resolve_file(std::string_view name) const;
    /// Resolves every directory of a file name but the last component, which is returned as
    /// given. Error 68 when the drive does not exist, 76 when a directory on the way does not.
    ParentDir resolve_parent(std::string_view name) const;
    /// As `resolve_parent`, but a directory on the way that is not there is no error: then
    /// nothing is returned. Error 68 when the drive does not exist; other failures on the way
    /// (access denied, too many files) as `resolve_parent`.
    std::optional<ParentDir> find_parent(std::string_view name) const;

  private:
    struct DriveState {
        std::string root;                  // host directory of the drive
        std::vector<std::string> subdirs;  // host names below the root
    };
    // The state of an existing drive, nullptr when the drive does not exist.
    DriveState* state_of(char letter) const;
    // The directories of a file name walked: its parent, or the errno of the failure and the
    // full host path that was tried.
    struct ParentWalk {
        std::optional<ParentDir> parent;
        int err = 0;
        std::string tried;
    };
    ParentWalk walk_to_parent(std::string_view name) const;

    HostFs& m_fs;
    mutable DirLookup m_lookup{m_fs};
    DriveRoots m_roots;
    char m_current = 'C';
    mutable std::map<char, DriveState> m_drives;  // filled as drives are first used
    std::function<void()> m_before_step;
};

}  // namespace jx
