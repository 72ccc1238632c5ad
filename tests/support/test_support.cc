/*
 * Helpers for tests that work on real files, errors and processes. A TempDir makes a uniquely
 * named directory, builds files and directories below it from relative paths and removes the tree
 * when it is destroyed. Paths too long for one system call are walked a component at a time
 * through directory descriptors, which the deep file reader and writer share. The remaining
 * helpers list and search directories, turn a thrown JxError into a value and check whether a
 * process has ended.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/errors.h"
#include "platform/name_folding.h"

namespace jx::test {

int list_dir(HostFs& fs, const std::string& dir, std::vector<DirEntry>& out) {
    out.clear();
    return fs.scan_dir(dir, [&](const ScannedEntry& entry) {
        EntryKind kind = EntryKind::kOther;
        if (entry.kind) {
            // The scan may deliver an entry without its kind, which then costs a separate query.
            // If that fails too, the entry is still listed, as kOther.
            kind = *entry.kind;
        } else if (fs.kind_of(host_path_in(dir, entry.name), kind) != 0) {
            kind = EntryKind::kOther;
        }
        out.push_back({std::string(entry.name), kind});
        return true;
    });
}

// An exact name wins; otherwise the smallest name whose folded form matches.
const DirEntry* find_entry(const std::vector<DirEntry>& entries, std::string_view name,
                           std::optional<EntryKind> want) {
    const std::u32string key = folded_name(name);
    const DirEntry* folded = nullptr;
    for (const DirEntry& entry : entries) {
        if (want && entry.kind != *want) continue;
        // Returns at once, even when an earlier entry already matched by folding.
        if (entry.name == name) return &entry;
        // Keeping the smallest name makes the result independent of the order of the entries. The
        // cheap comparison comes first, so names that could not win are never folded.
        if ((folded == nullptr || entry.name < folded->name) && folds_to(entry.name, key)) {
            folded = &entry;
        }
    }
    return folded;
}

namespace {

// A host path (UTF-8 bytes, as the system's host names are) as the standard library takes
// it, and back: on Windows a narrow string would be read in the ANSI code page.
std::filesystem::path fs_path(std::string_view utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

std::string utf8_of(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

}  // namespace

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a name from the clock, taken when the directory is new.
    for (auto seed = std::chrono::steady_clock::now().time_since_epoch().count();; ++seed) {
        auto path = std::filesystem::temp_directory_path() /
                    ("jxtest-" + std::to_string(static_cast<unsigned>(seed) % 1000000u));
        // False means the name is already taken, so the loop goes on with the next seed; other
        // failures throw.
        if (std::filesystem::create_directory(path)) {
            m_path = utf8_of(path);
            return;
        }
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "jxtest-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern must be a writable buffer and
    // holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
#endif
}

namespace {

// Removes `dir` and everything below it in one pass, leaving what cannot go (a file still
// open on Windows). Not std::filesystem::remove_all: under Windows it tries again and again,
// for ever, an open file whose deletion is pending.
void remove_tree(const std::filesystem::path& dir) {
    std::error_code ec;
    std::vector<std::filesystem::path> below;
    // The paths are collected before anything is deleted, so the directory does not change under
    // its iterator.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        below.push_back(it->path());
    }
    for (const std::filesystem::path& path : below) {
        // symlink_status does not follow links: a link to a directory is removed as a link, and
        // what it points to stays.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
            remove_tree(path);
        } else {
            std::filesystem::remove(path, ec);
        }
    }
    std::filesystem::remove(dir, ec);
}

}  // namespace

TempDir::~TempDir() { remove_tree(fs_path(m_path)); }

std::string TempDir::make_dir(std::string_view relative) const {
    auto full = fs_path(m_path) / fs_path(relative);
    std::filesystem::create_directories(full);
    return utf8_of(full);
}

std::string TempDir::write_file(std::string_view relative, std::string_view bytes) const {
    auto full = fs_path(m_path) / fs_path(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return utf8_of(full);
}

std::string TempDir::read_file(std::string_view relative) const {
    std::ifstream in(fs_path(m_path) / fs_path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(m_path))) {
        names.push_back(utf8_of(entry.path().filename()));
    }
    // Directory iteration has no defined order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef _WIN32  // the deep trees and process checks are POSIX-only
// Each level is made relative to its parent's descriptor, so the whole path may exceed the
// system's limit. A level adds 201 bytes: from an 18-byte root, a length of 500 takes three levels
// and gives 621 bytes.
std::string TempDir::make_deep_dir(std::size_t length) const {
    const std::string step(200, 'd');
    std::string path = m_path;
    int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && path.size() < length) {
        // An existing level is accepted, so a second call can walk down the same chain.
        if (::mkdirat(fd, step.c_str(), 0755) != 0 && errno != EEXIST) break;
        const int below = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // A failed open leaves -1 here, which ends the loop with nothing left to close.
        fd = below;
        path += "/" + step;
    }
    if (fd < 0 || path.size() < length) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot make a deep directory");
    }
    ::close(fd);
    return path;
}

// The walk begins at "/", so `path` is taken as absolute. The caller owns the returned descriptor,
// which is -1 when some component cannot be opened.
int open_deep_dir(const std::string& path) {
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t at = 0;
    while (fd >= 0 && at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        // Skips empty components: "/a//b" opens only "a" and then "b".
        if (end > at) {
            const std::string part = path.substr(at, end - at);
            const int below = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = below;
        }
        at = end + 1;
    }
    return fd;
}

void write_file_in(const std::string& dir, const std::string& name, std::string_view bytes) {
    const int dir_fd = open_deep_dir(dir);
    if (dir_fd < 0) throw std::runtime_error("cannot open " + dir);
    const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir_fd);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    // One write must take all the bytes; a short count is treated as a failure.
    const bool whole =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!whole) throw std::runtime_error("cannot write " + name);
}

std::string read_file_in(const std::string& dir, const std::string& name) {
    const int dir_fd = open_deep_dir(dir);
    // A directory or file that cannot be opened reads as an empty string, just like an empty file.
    if (dir_fd < 0) return {};
    const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(dir_fd);
    std::string bytes;
    if (fd < 0) return bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

#endif

std::string digits(int n) {
    std::string text;
    // The digits count from 1 and wrap through 0, so digits(12) is "123456789012" and a character
    // shows its own position.
    for (int i = 0; i < n; ++i) text += static_cast<char>('0' + (i + 1) % 10);
    return text;
}

// Gives 0 when the action returns normally. Exceptions other than JxError pass through to the
// caller.
int error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const JxError& error) {
        return error.number();
    }
    return 0;
}

#ifndef _WIN32
bool process_gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // No readable stat line means the process no longer exists.
    if (!std::getline(stat, text)) return true;
    // The command name stands in parentheses and may itself contain ")" or spaces, so the last one
    // is sought. In "42 (a) b) Z 1" the state letter is two characters after it; Z, a zombie,
    // counts as gone.
    const std::size_t paren = text.rfind(')');
    return paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}
#endif

// Hands back a copy of the error, for tests that check more than its number.
std::optional<JxError> raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const JxError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace jx::test
