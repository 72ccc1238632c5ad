// The host file system through POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_fs.h"

namespace jx {

namespace {

// The kind of a stat result.
EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::kFile;
    if (S_ISDIR(mode)) return EntryKind::kDirectory;
    return EntryKind::kOther;
}

class RealHostFs final : public HostFs {
public:
    int list_dir(const std::string& dir, std::vector<DirEntry>& out) override {
        out.clear();
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        DIR* stream = ::fdopendir(fd);
        if (stream == nullptr) {
            int err = errno;
            ::close(fd);
            return err;
        }
        errno = 0;
        while (dirent* entry = ::readdir(stream)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                out.push_back({name, entry_kind(fd, *entry)});
            }
            errno = 0;
        }
        int err = errno;
        ::closedir(stream);
        return err;
    }

    int list_names(const std::string& dir, std::vector<std::string>& out) override {
        out.clear();
        DIR* stream = ::opendir(dir.c_str());
        if (stream == nullptr) return errno;
        errno = 0;
        while (dirent* entry = ::readdir(stream)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") out.push_back(std::move(name));
            errno = 0;
        }
        int err = errno;
        ::closedir(stream);
        return err;
    }

    int scan_dir(const std::string& dir,
                 const std::function<bool(const ScannedEntry&)>& visit) override {
        DIR* stream = ::opendir(dir.c_str());
        if (stream == nullptr) return errno;
        errno = 0;
        while (dirent* entry = ::readdir(stream)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != ".." && !visit({name, told_kind(*entry)})) break;
            errno = 0;
        }
        int err = errno;
        ::closedir(stream);
        return err;
    }

    int dir_stamp(const std::string& dir, DirStamp& out) override {
        struct stat info;
        if (::stat(dir.c_str(), &info) != 0) return errno;
        if (!S_ISDIR(info.st_mode)) return ENOTDIR;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        out.device = info.st_dev;
        out.inode = info.st_ino;
        out.mtime_sec = info.st_mtim.tv_sec;
        out.mtime_nsec = info.st_mtim.tv_nsec;
        out.ctime_sec = info.st_ctim.tv_sec;
        out.ctime_nsec = info.st_ctim.tv_nsec;
        // A time in the future (another machine's clock) is never settled.
        auto settled = [&now](const struct timespec& time) {
            return now.tv_sec - time.tv_sec > 2 ||
                   (now.tv_sec - time.tv_sec == 2 && now.tv_nsec >= time.tv_nsec);
        };
        out.settled = settled(info.st_mtim) && settled(info.st_ctim);
        return 0;
    }

    int kind_of(const std::string& path, EntryKind& kind) override {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) return errno;
        kind = kind_of_mode(info.st_mode);
        return 0;
    }

    bool is_executable(const std::string& path) override {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
        return ::access(path.c_str(), X_OK) == 0;
    }

    int can_enter(const std::string& dir) override {
        return ::access(dir.c_str(), X_OK) == 0 ? 0 : errno;
    }

    int open_read(const std::string& path, int& handle) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            return EISDIR;
        }
        handle = fd;
        return 0;
    }

    int open_write(const std::string& path, bool exclusive, int& handle) override {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : 0);
        int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) return errno;
        handle = fd;
        return 0;
    }

    int read(int handle, void* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        for (;;) {
            ssize_t count = ::read(handle, buffer, size);
            if (count >= 0) {
                got = static_cast<std::size_t>(count);
                return 0;
            }
            if (errno != EINTR) return errno;
        }
    }

    int write(int handle, const void* buffer, std::size_t size, std::size_t& put) override {
        put = 0;
        const char* bytes = static_cast<const char*>(buffer);
        while (put < size) {
            ssize_t count = ::write(handle, bytes + put, size - put);
            if (count < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (count == 0) return 0;
            put += static_cast<std::size_t>(count);
        }
        return 0;
    }

    int truncate(int handle) override {
        if (::ftruncate(handle, 0) != 0) return errno;
        if (::lseek(handle, 0, SEEK_SET) < 0) return errno;
        return 0;
    }

    int sync(int handle) override { return ::fsync(handle) == 0 ? 0 : errno; }

    int close(int handle) override { return ::close(handle) == 0 ? 0 : errno; }

    int copy_mode(const std::string& from, int handle) override {
        struct stat info;
        if (::stat(from.c_str(), &info) != 0) return errno;
        return ::fchmod(handle, info.st_mode & 07777) == 0 ? 0 : errno;
    }

    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

    int sync_dir(const std::string& dir) override {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int err = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }

    int sync_file_system(const std::string& dir) override {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int err = ::syncfs(fd) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }

private:
    // The kind the directory tells for an entry; nothing for a link or where it does not say.
    static std::optional<EntryKind> told_kind(const dirent& entry) {
        switch (entry.d_type) {
            case DT_REG: return EntryKind::kFile;
            case DT_DIR: return EntryKind::kDirectory;
            case DT_LNK:
            case DT_UNKNOWN: return std::nullopt;
            default: return EntryKind::kOther;
        }
    }

    // The kind of a directory entry, following symbolic links.
    static EntryKind entry_kind(int dir_fd, const dirent& entry) {
        if (entry.d_type == DT_REG) return EntryKind::kFile;
        if (entry.d_type == DT_DIR) return EntryKind::kDirectory;
        if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::kOther;
        struct stat info;
        if (::fstatat(dir_fd, entry.d_name, &info, 0) != 0) return EntryKind::kOther;
        return kind_of_mode(info.st_mode);
    }
};

}  // namespace

std::unique_ptr<HostFs> make_real_host_fs() { return std::make_unique<RealHostFs>(); }

}  // namespace jx
