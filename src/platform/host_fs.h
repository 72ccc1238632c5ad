// The host file system behind a seam: real POSIX calls in host_fs_real, fakes in tests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace jx {

enum class EntryKind { kFile, kDirectory, kOther };

struct DirEntry {
    std::string name;  ///< the host's own name, as bytes
    EntryKind kind;
};

/// Every call returns 0 on success or an errno value; host paths are absolute.
class HostFs {
public:
    virtual ~HostFs() = default;

    /// Entries of `dir` (without "." and ".."), in any order.
    virtual int list_dir(const std::string& dir, std::vector<DirEntry>& out) = 0;
    /// Names of the entries of `dir` (without "." and ".."), without their kinds: cheaper
    /// than `list_dir` for a large directory.
    virtual int list_names(const std::string& dir, std::vector<std::string>& out) {
        std::vector<DirEntry> entries;
        int err = list_dir(dir, entries);
        out.clear();
        for (auto& entry : entries) out.push_back(std::move(entry.name));
        return err;
    }
    /// Kind of the entry at `path` (links followed).
    virtual int kind_of(const std::string& path, EntryKind& kind) = 0;
    /// Is `path` an executable regular file?
    virtual bool is_executable(const std::string& path) = 0;
    /// Can the directory `dir` be entered (searched)? 0, or the errno that refuses it.
    virtual int can_enter(const std::string& dir) { (void)dir; return 0; }

    /// Opens for reading; `handle` receives a small non-negative number.
    virtual int open_read(const std::string& path, int& handle) = 0;
    /// Opens for writing without truncating, creating the file (mode 0666 less umask) if
    /// missing; `exclusive` fails with EEXIST when the file is there.
    virtual int open_write(const std::string& path, bool exclusive, int& handle) = 0;
    /// Reads up to `size` bytes; `got` receives the count (0 at the end).
    virtual int read(int handle, void* buffer, std::size_t size, std::size_t& got) = 0;
    /// Writes; `put` receives the count actually written (less than size on a full disk).
    virtual int write(int handle, const void* buffer, std::size_t size, std::size_t& put) = 0;
    virtual int truncate(int handle) = 0;
    virtual int sync(int handle) = 0;
    virtual int close(int handle) = 0;
    /// Copies the permission bits of `from` onto the open file.
    virtual int copy_mode(const std::string& from, int handle) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int remove(const std::string& path) = 0;
    virtual int sync_dir(const std::string& dir) = 0;
    /// Has the kernel write out the buffers of the file system that holds `dir`.
    virtual int sync_file_system(const std::string& dir) = 0;
};

/// The POSIX host file system.
std::unique_ptr<HostFs> make_real_host_fs();

}  // namespace jx
