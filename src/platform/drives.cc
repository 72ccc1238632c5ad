#include "platform/drives.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/cp437.h"
#include "base/errors.h"

namespace jx {

namespace {

// A directory path taken apart: its drive, whether it starts at the root, its components.
struct PathParts {
    char drive = 0;
    bool absolute = false;
    bool trailing_separator = false;
    std::vector<std::string_view> parts;
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Splits a path into its drive prefix, its leading separator and its non-empty components.
PathParts split_path(std::string_view path, char current_drive) {
    PathParts out;
    out.drive = current_drive;
    if (path.size() >= 2 && path[1] == ':' && drive_letter(path[0]) != 0) {
        out.drive = drive_letter(path[0]);
        path.remove_prefix(2);
    }
    out.absolute = !path.empty() && is_separator(path.front());
    out.trailing_separator = !path.empty() && is_separator(path.back());
    while (!path.empty()) {
        std::size_t end = 0;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (end > 0) out.parts.push_back(path.substr(0, end));
        path.remove_prefix(end < path.size() ? end + 1 : end);
    }
    return out;
}

// The host path of the directory `subdirs` below `root`.
std::string join_path(const std::string& root, const std::vector<std::string>& subdirs) {
    std::string path = root;
    for (const std::string& name : subdirs) path = host_path_in(path, name);
    return path;
}

// Walks `parts` down from `subdirs` below `root`; returns 0 or the errno of the failure
// (ENOENT when a directory is not there), `walked` the parts passed before it. ".." stops at
// the root.
int descend(DirLookup& lookup, const std::string& root, std::vector<std::string>& subdirs,
            const std::vector<std::string_view>& parts, std::size_t& walked) {
    std::optional<DirEntry> entry;
    for (walked = 0; walked < parts.size(); ++walked) {
        const std::string_view part = parts[walked];
        if (part == ".") continue;
        if (part == "..") {
            if (!subdirs.empty()) subdirs.pop_back();
            continue;
        }
        const std::string dir = join_path(root, subdirs);
        if (int err = lookup.find(dir, cp437_to_host(part), Want::kDirectory, entry); err != 0) {
            return err;
        }
        if (!entry) return ENOENT;
        subdirs.push_back(std::move(entry->name));
    }
    return 0;
}

// The full host path a walk that stopped after `walked` parts was on: the directories it
// found, then the rest as given.
std::string path_tried(const std::string& root, const std::vector<std::string>& subdirs,
                       const std::vector<std::string_view>& parts, std::size_t walked) {
    std::string path = join_path(root, subdirs);
    for (std::size_t i = walked; i < parts.size(); ++i) {
        path = host_path_in(path, cp437_to_host(parts[i]));
    }
    return path;
}

// Does the host directory `root` hold `path` (or is it `path`)?
bool root_holds(const std::string& root, const std::string& path) {
    std::string prefix = root;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix == "/") return !path.empty() && path.front() == '/';
    return path == prefix || path.starts_with(prefix + "/");
}

}  // namespace

// A character names a drive when it folds to a letter A to Z.
char drive_letter(char c) {
    const std::uint8_t folded = fold_upper(static_cast<std::uint8_t>(c));
    return folded >= 'A' && folded <= 'Z' ? static_cast<char>(folded) : '\0';
}

// The Linux drives: C is the root, any other letter its directory under /mnt.
DriveRoots linux_drive_roots(HostFs& fs) {
    return [&fs](char letter) -> std::optional<std::string> {
        if (letter == 'C') return "/";
        if (letter < 'A' || letter > 'Z') return std::nullopt;
        std::string dir = "/mnt/";
        dir += static_cast<char>(letter - 'A' + 'a');
        EntryKind kind;
        if (fs.kind_of(dir, kind) != 0 || kind != EntryKind::kDirectory) return std::nullopt;
        return dir;
    };
}

DriveRoots host_drive_roots(HostFs& fs) {
#ifdef _WIN32
    (void)fs;
    return windows_drive_roots();
#else
    return linux_drive_roots(fs);
#endif
}

// Starts on the drive whose root holds the host's current directory most closely.
Drives::Drives(HostFs& fs, DriveRoots roots, const std::string& host_cwd)
    : m_fs(fs), m_roots(std::move(roots)) {
    std::string best_root;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::optional<std::string> root = m_roots(letter);
        if (!root || !root_holds(*root, host_cwd)) continue;
        if (best_root.empty() || root->size() > best_root.size()) {
            best_root = *root;
            m_current = letter;
        }
    }
    if (best_root.empty()) return;
    DriveState state{best_root, {}};
    std::string_view below =
        std::string_view(host_cwd).substr(std::min(best_root.size(), host_cwd.size()));
    for (std::string_view part : split_path(below, m_current).parts) {
        state.subdirs.emplace_back(part);
    }
    m_drives[m_current] = std::move(state);
}

// The host directory of a drive's current directory; empty when the drive does not exist.
std::string Drives::current_dir(char drive) const {
    const DriveState* state = state_of(drive == 0 ? m_current : drive);
    return state == nullptr ? std::string() : join_path(state->root, state->subdirs);
}

// Makes the drive of the text's first letter current.
void Drives::change_drive(std::string_view text) {
    if (m_before_step) m_before_step();
    if (text.empty()) return;
    ErrorSubject subject(text);
    char letter = drive_letter(text.front());
    if (letter == 0) raise_error(kIllegalFunctionCall);
    if (state_of(letter) == nullptr) raise_error(kDeviceUnavailable);
    m_current = letter;
}

// Moves the current directory of the path's drive; nothing changes on failure.
void Drives::change_dir(std::string_view path) {
    if (m_before_step) m_before_step();
    ErrorSubject subject(path);
    if (path.empty()) raise_error(kPathNotFound);
    PathParts parts = split_path(path, m_current);
    DriveState* drive = state_of(parts.drive);
    if (drive == nullptr) raise_error(kPathNotFound);
    std::vector<std::string> subdirs = parts.absolute ? std::vector<std::string>() : drive->subdirs;
    std::size_t walked = 0;
    int err = descend(m_lookup, drive->root, subdirs, parts.parts, walked);
    const std::string tried = path_tried(drive->root, subdirs, parts.parts, walked);
    // A directory that exists but may not be entered is refused here, not by the child.
    if (err == 0) err = m_fs.can_enter(tried);
    if (err == EACCES || err == EPERM) raise_error(kPathFileAccessError, tried, err);
    if (err != 0) raise_error(kPathNotFound, tried, err);
    drive->subdirs = std::move(subdirs);
}

// Resolves the directories of a file name and hands back its last component.
ParentDir Drives::resolve_parent(std::string_view name) const {
    ParentWalk walk = walk_to_parent(name);
    if (!walk.parent) raise_host_error(walk.err, kPathNotFound, walk.tried);
    return std::move(*walk.parent);
}

// Nothing when a directory on the way is missing (or is no directory).
std::optional<ParentDir> Drives::find_parent(std::string_view name) const {
    ParentWalk walk = walk_to_parent(name);
    if (!walk.parent && error_for_errno(walk.err, kPathNotFound) != kPathNotFound) {
        raise_host_error(walk.err, kPathNotFound, walk.tried);
    }
    return std::move(walk.parent);
}

// Walks the directories of a file name but its last component; error 68 when the drive does
// not exist.
Drives::ParentWalk Drives::walk_to_parent(std::string_view name) const {
    PathParts parts = split_path(name, m_current);
    const DriveState* drive = state_of(parts.drive);
    if (drive == nullptr) raise_error(kDeviceUnavailable);
    std::string last;
    if (!parts.trailing_separator && !parts.parts.empty() && parts.parts.back() != "." &&
        parts.parts.back() != "..") {
        last = parts.parts.back();
        parts.parts.pop_back();
    }
    std::vector<std::string> subdirs = parts.absolute ? std::vector<std::string>() : drive->subdirs;
    std::size_t walked = 0;
    if (int err = descend(m_lookup, drive->root, subdirs, parts.parts, walked); err != 0) {
        if (!last.empty()) parts.parts.push_back(last);
        return {std::nullopt, err, path_tried(drive->root, subdirs, parts.parts, walked)};
    }
    return {ParentDir{join_path(drive->root, subdirs), last}, 0, {}};
}

// Finds the entry a file name points at, or the upper-case name it would be created under.
FileTarget Drives::resolve_file(std::string_view name) const {
    ParentDir parent = resolve_parent(name);
    FileTarget target;
    target.dir = parent.dir;
    if (parent.last.empty()) {
        target.exists = true;
        target.kind = EntryKind::kDirectory;
        return target;
    }
    std::optional<DirEntry> entry;
    const std::string host_last = cp437_to_host(parent.last);
    if (int err = m_lookup.find(parent.dir, host_last, Want::kAny, entry); err != 0) {
        raise_host_error(err, kPathNotFound, host_path_in(parent.dir, host_last));
    }
    if (entry) {
        target.name = entry->name;
        target.exists = true;
        target.kind = entry->kind;
    } else {
        target.name = cp437_to_host(fold_upper(parent.last));
    }
    return target;
}

// Looks a drive up, asking the drive mapping the first time the letter is used.
Drives::DriveState* Drives::state_of(char letter) const {
    if (auto found = m_drives.find(letter); found != m_drives.end()) return &found->second;
    std::optional<std::string> root = m_roots(letter);
    if (!root) return nullptr;
    return &m_drives.emplace(letter, DriveState{*root, {}}).first->second;
}

}  // namespace jx
