// A host file system held in memory, for the fuzz targets: directories and plain files in
// maps, open files as a position into their content. No disk is touched.
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace jx::fuzz {

// Calls return 0 or an errno value and hand results back through reference arguments. An open file
// is a path and a position, with the content looked up by path on each call. Paths are plain keys:
// they must be absolute, without a trailing slash or dots to resolve.
class MemoryFs final : public HostFs {
  public:
    MemoryFs() { m_dirs.insert("/"); }

    /// Puts a file with `content` at the absolute `path` (its directory must exist).
    void put(const std::string& path, std::string content, unsigned mode = 0644) {
        m_files[path] = File{std::move(content), mode};
    }
    void make_dir(const std::string& path) { m_dirs.insert(path); }
    /// Content of the file at `path`, or nullptr.
    const std::string* content(const std::string& path) const {
        // The pointer lives as long as the file's map entry: removing or renaming the file ends
        // it.
        auto found = m_files.find(path);
        return found == m_files.end() ? nullptr : &found->second.data;
    }
    // Throws std::out_of_range if there is no such file.
    unsigned mode(const std::string& path) const { return m_files.at(path).mode; }
    /// Names of the plain files in `dir`, in byte order.
    std::vector<std::string> files_in(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& [path, file] : m_files) {
            if (parent_of(path) == dir) names.push_back(name_of(path));
        }
        return names;
    }
    /// Number of files still open.
    std::size_t open_count() const { return m_open.size(); }

    int scan_dir(const std::string& dir,
                 const std::function<bool(const ScannedEntry&)>& visit) override {
        if (!m_dirs.count(dir)) return m_files.count(dir) ? ENOTDIR : ENOENT;
        for (const auto& [path, file] : m_files) {
            // A visit that returns false ends the scan, which still counts as a success. Files
            // come before directories. The visitor must not remove the entry it was given, since
            // the loop stands on it.
            if (parent_of(path) == dir && !visit({name_of(path), EntryKind::kFile})) return 0;
        }
        for (const auto& path : m_dirs) {
            // The root is its own parent, so without this test it would be listed inside itself.
            if (path != "/" && parent_of(path) == dir &&
                !visit({name_of(path), EntryKind::kDirectory})) {
                return 0;
            }
        }
        return 0;
    }
    int kind_of(const std::string& path, EntryKind& kind) override {
        if (m_dirs.count(path)) {
            kind = EntryKind::kDirectory;
        } else if (m_files.count(path)) {
            kind = EntryKind::kFile;
        } else {
            return ENOENT;
        }
        return 0;
    }
    bool is_executable(const std::string&) override { return false; }
    int status(const std::string& path, FileStatus& out) override {
        out = FileStatus{};
        if (m_dirs.count(path)) {
            out.kind = EntryKind::kDirectory;
            out.mode = 0755;
            return 0;
        }
        auto file = m_files.find(path);
        if (file == m_files.end()) return ENOENT;
        out.kind = EntryKind::kFile;
        out.mode = file->second.mode;
        return 0;
    }
    int resolve_links(const std::string& path, std::string& out) override {
        // There are no links, so the path comes back as it is. A missing name is accepted if its
        // directory exists: with /a present, /a/new resolves and /b/new does not.
        if (!m_dirs.count(path) && !m_files.count(path) && !m_dirs.count(parent_of(path))) {
            return ENOENT;
        }
        out = path;
        return 0;
    }

    int open_read(const std::string& path, int& handle) override {
        if (m_dirs.count(path)) return EISDIR;
        if (!m_files.count(path)) return ENOENT;
        return open_handle(path, false, handle);
    }
    int open_write(const std::string& path, bool exclusive, int& handle) override {
        if (m_dirs.count(path)) return EISDIR;
        if (!m_dirs.count(parent_of(path))) return ENOENT;
        // An existing file keeps its content and is written over from the start; a caller who
        // wants it empty calls truncate().
        if (m_files.count(path)) {
            if (exclusive) return EEXIST;
        } else {
            m_files[path] = File{{}, 0644};
        }
        return open_handle(path, true, handle);
    }
    int create_private(const std::string& path, unsigned mode, int& handle) override {
        if (m_dirs.count(path) || m_files.count(path)) return EEXIST;
        if (!m_dirs.count(parent_of(path))) return ENOENT;
        m_files[path] = File{{}, mode & 07777};
        // The mark lasts until close() and follows a rename; remove_unused() answers EBUSY while
        // it stands.
        m_in_use.insert(path);
        return open_handle(path, true, handle);
    }
    int read(int handle, void* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        auto open = m_open.find(handle);
        if (open == m_open.end() || open->second.writing) return EBADF;
        const std::string* data = content(open->second.path);
        if (data == nullptr) return EBADF;
        std::size_t at = open->second.position;
        // The position can lie past the end if the file was shortened through another handle, and
        // then the subtraction would wrap; 0 bytes means the end. With 10 bytes, position 8 and
        // size 4, 2 bytes are read.
        got = at < data->size() ? std::min(size, data->size() - at) : 0;
        if (got > 0) std::memcpy(buffer, data->data() + at, got);
        open->second.position += got;
        return 0;
    }
    int write(int handle, const void* buffer, std::size_t size, std::size_t& put) override {
        put = 0;
        auto open = m_open.find(handle);
        if (open == m_open.end() || !open->second.writing) return EBADF;
        auto file = m_files.find(open->second.path);
        if (file == m_files.end()) return EBADF;
        std::string& data = file->second.data;
        std::size_t at = open->second.position;
        // Grows the file first so that the replace covers existing bytes only: 5 bytes, position 3
        // and size 4 give 7 bytes with the last 4 replaced. A gap after a shortening is filled
        // with zero bytes.
        if (data.size() < at + size) data.resize(at + size);
        data.replace(at, size, static_cast<const char*>(buffer), size);
        open->second.position += size;
        put = size;
        return 0;
    }
    int truncate(int handle) override {
        auto open = m_open.find(handle);
        if (open == m_open.end() || !open->second.writing) return EBADF;
        m_files[open->second.path].data.clear();
        open->second.position = 0;
        return 0;
    }
    int set_length(int handle, std::size_t length) override {
        auto open = m_open.find(handle);
        if (open == m_open.end() || !open->second.writing) return EBADF;
        // Growth is filled with zero bytes. The position stays, unlike in truncate(), which goes
        // back to 0.
        m_files[open->second.path].data.resize(length);
        return 0;
    }
    int reserve(int handle, std::size_t) override { return m_open.count(handle) ? 0 : EBADF; }
    int sync(int handle) override { return m_open.count(handle) ? 0 : EBADF; }
    int close(int handle) override {
        auto open = m_open.find(handle);
        if (open == m_open.end()) return EBADF;
        // Has to come before the erase below, which destroys the path.
        m_in_use.erase(open->second.path);
        m_open.erase(open);
        return 0;
    }
    int set_owner(int handle, unsigned, unsigned) override {
        return m_open.count(handle) ? 0 : EBADF;
    }
    bool can_give_owner(unsigned, unsigned) override { return true; }
    int set_mode(int handle, unsigned mode) override {
        auto open = m_open.find(handle);
        if (open == m_open.end()) return EBADF;
        m_files[open->second.path].mode = mode & 07777;
        return 0;
    }
    int rename(const std::string& from, const std::string& to) override {
        auto source = m_files.find(from);
        if (source == m_files.end()) return ENOENT;
        if (m_dirs.count(to)) return EISDIR;
        // The content is taken out before the target is written, so renaming a file to its own
        // name leaves it as it was, and an existing target is replaced.
        File moved = std::move(source->second);
        m_files.erase(source);
        m_files[to] = std::move(moved);
        // Open handles find their file by path, so they have to be given the new one or their next
        // read would fail with EBADF.
        for (auto& [handle, open] : m_open) {
            if (open.path == from) open.path = to;
        }
        if (m_in_use.erase(from)) m_in_use.insert(to);
        return 0;
    }
    // Ignores open handles and the in-use mark, unlike remove_unused().
    int remove(const std::string& path) override { return m_files.erase(path) ? 0 : ENOENT; }
    int remove_unused(const std::string& path) override {
        if (!m_files.count(path)) return m_dirs.count(path) ? EINVAL : ENOENT;
        if (m_in_use.count(path)) return EBUSY;
        m_files.erase(path);
        return 0;
    }
    int sync_dir(const std::string& dir) override { return m_dirs.count(dir) ? 0 : ENOENT; }
    int sync_file_system(const std::string& dir) override { return m_dirs.count(dir) ? 0 : ENOENT; }

  private:
    struct File {
        std::string data;
        unsigned mode = 0644;
    };
    struct OpenFile {
        std::string path;
        bool writing = false;
        std::size_t position = 0;
    };

    // Gives / for /a and /a for /a/b. The path needs a slash: without one the whole string would
    // come back as its own parent.
    static std::string parent_of(const std::string& path) {
        std::size_t slash = path.rfind('/');
        return slash == 0 ? "/" : path.substr(0, slash);
    }
    static std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    int open_handle(const std::string& path, bool writing, int& handle) {
        // Numbers are not given out twice, so a handle used after close() gets EBADF instead of
        // reaching another file.
        handle = m_next_handle++;
        m_open[handle] = OpenFile{path, writing, 0};
        return 0;
    }

    std::map<std::string, File> m_files;
    std::set<std::string> m_dirs;
    std::map<int, OpenFile> m_open;
    std::set<std::string> m_in_use;  // files made by create_private and still open
    int m_next_handle = 3;
};

}  // namespace jx::fuzz
