// The host file system behind a seam: real POSIX calls in host_fs_real, fakes in tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

enum class EntryKind { kFile, kDirectory, kOther };

/// The host path of the entry `name` (host bytes) of the host directory `dir`: one slash
/// between them, none added after a directory that ends in one (the root).
inline std::string host_path_in(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

/// One entry of a directory as a scan reads it.
struct ScannedEntry {
    std::string_view name;  ///< the host's own name, as bytes
    /// The kind when the directory tells it without a further call: nothing for a symbolic
    /// link (its target decides) or where the file system does not say.
    std::optional<EntryKind> kind;
};

/// What tells whether the entries of a directory changed: which directory it is, the time of
/// its last change and the time its status last changed (which no program can set back), to
/// the nanosecond.
struct DirStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtime_sec = 0;
    std::int64_t mtime_nsec = 0;
    std::int64_t ctime_sec = 0;
    std::int64_t ctime_nsec = 0;
    /// Were both times at least two seconds old by the host's clock when they were read?
    /// Only then does every later change surely give the directory other times (file
    /// systems keep them to a clock tick, a second or two seconds).
    bool settled = false;

    bool same_directory_unchanged(const DirStamp& other) const {
        return device == other.device && inode == other.inode && mtime_sec == other.mtime_sec &&
               mtime_nsec == other.mtime_nsec && ctime_sec == other.ctime_sec &&
               ctime_nsec == other.ctime_nsec;
    }
};

struct DirEntry {
    std::string name;  ///< the host's own name, as bytes
    EntryKind kind;
};

/// What `status` tells of a path: the entry a symbolic link leads to, and whether it was one.
struct FileStatus {
    EntryKind kind = EntryKind::kOther;
    bool is_link = false;  ///< the path itself is a symbolic link
    unsigned mode = 0;     ///< permission bits (07777)
    unsigned uid = 0;
    unsigned gid = 0;
    unsigned long links = 1;  ///< hard links to the file
};

/// Every call returns 0 on success or an errno value; host paths are absolute.
class HostFs {
  public:
    virtual ~HostFs() = default;

    /// Calls `visit` with each entry of `dir` (without "." and "..") as it is read, in any
    /// order, until `visit` returns false; nothing is collected.
    virtual int scan_dir(const std::string& dir,
                         const std::function<bool(const ScannedEntry&)>& visit) = 0;
    /// The stamp of the directory `dir` (links followed). ENOSYS where the host keeps none:
    /// nothing is remembered of such a directory.
    virtual int dir_stamp(const std::string& dir, DirStamp& out) {
        (void)dir;
        (void)out;
        return ENOSYS;
    }
    /// Kind of the entry at `path` (links followed).
    virtual int kind_of(const std::string& path, EntryKind& kind) = 0;
    /// Is the entry `name` of the directory `dir` hidden from the searches for files? One whose
    /// name starts with a dot, on a host that marks hidden files no other way.
    virtual bool is_hidden(const std::string& dir, std::string_view name) {
        (void)dir;
        return name.starts_with('.');
    }
    /// Is `path` an executable regular file?
    virtual bool is_executable(const std::string& path) = 0;
    /// Can the directory `dir` be entered (searched)? 0, or the errno that refuses it.
    virtual int can_enter(const std::string& dir) {
        (void)dir;
        return 0;
    }

    /// The entry at `path`, links followed (ENOENT for a link that leads nowhere).
    virtual int status(const std::string& path, FileStatus& out) = 0;
    /// `path` with every symbolic link in it resolved: the file it really names.
    virtual int resolve_links(const std::string& path, std::string& out) = 0;

    // The opening calls never block and open nothing but regular files (links followed): a
    // path that names a directory is refused with EISDIR, any other kind of entry (a FIFO, a
    // device, a socket) with ENXIO, and a file another program holds a lease on with EBUSY.

    /// Opens for reading; `handle` receives a small non-negative number.
    virtual int open_read(const std::string& path, int& handle) = 0;
    /// Opens for writing without truncating, creating the file (mode 0666 less umask) if
    /// missing; `exclusive` fails with EEXIST when the file is there.
    virtual int open_write(const std::string& path, bool exclusive, int& handle) = 0;
    /// Creates a new file for writing, failing with EEXIST when `path` is there, with the
    /// permission bits `mode` (less umask) from its creation on. Until `claim_private` has
    /// marked it as in use, another program's clean-up may take it for a leftover.
    virtual int create_private(const std::string& path, unsigned mode, int& handle) = 0;
    /// Marks the file that `create_private` made at `path`, open as `handle`, as in use by
    /// this process until it is closed (see `remove_unused`), then makes sure `path` still
    /// names it. EEXIST when another program's clean-up took the file first (it is removed,
    /// or about to be: the name is lost, and another is to be tried); another errno when no
    /// mark can be made. The default, for a host no other program shares, marks nothing.
    virtual int claim_private(int handle, const std::string& path) {
        (void)handle;
        (void)path;
        return 0;
    }
    /// Reads up to `size` bytes; `got` receives the count (0 at the end).
    virtual int read(int handle, void* buffer, std::size_t size, std::size_t& got) = 0;
    /// Writes; `put` receives the count actually written (less than size on a full disk).
    virtual int write(int handle, const void* buffer, std::size_t size, std::size_t& put) = 0;
    /// Cuts the file to length 0 and goes back to its start.
    virtual int truncate(int handle) = 0;
    /// Cuts (or extends) the file to `length` bytes, leaving the position alone.
    virtual int set_length(int handle, std::size_t length) = 0;
    /// Reserves disk room for the file's first `length` bytes without changing its length
    /// (ENOSPC when the disk lacks it; EFBIG when the process may not write a file that long,
    /// as a file-size limit says; 0 where the host cannot reserve).
    virtual int reserve(int handle, std::size_t length) = 0;
    virtual int sync(int handle) = 0;
    virtual int close(int handle) = 0;
    /// Gives the open file this owner and group (EPERM when that is not allowed).
    virtual int set_owner(int handle, unsigned uid, unsigned gid) = 0;
    /// May this process give a file it creates the owner `uid` and group `gid`? The superuser
    /// may; another user only his own user, with his effective group or one of his others.
    virtual bool can_give_owner(unsigned uid, unsigned gid) = 0;
    /// Gives the open file these permission bits (07777).
    virtual int set_mode(int handle, unsigned mode) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int remove(const std::string& path) = 0;
    /// Removes the regular file `path` unless a process still has it in use from
    /// `claim_private` (EBUSY then, also when `path` came to name another file while it was
    /// looked at, and when it may not be opened to ask); anything but a regular file is left
    /// (EINVAL).
    virtual int remove_unused(const std::string& path) = 0;
    virtual int sync_dir(const std::string& dir) = 0;
    /// Has the kernel write out the buffers of the file system that holds `dir`. The host may
    /// put the write-out off until `finish_deferred`, so that nobody waits for it.
    virtual int sync_file_system(const std::string& dir) = 0;
    /// Does what was put off (a write-out of buffers); nothing when nothing waits.
    virtual void finish_deferred() {}
};

/// The POSIX host file system.
std::unique_ptr<HostFs> make_real_host_fs();

}  // namespace jx
