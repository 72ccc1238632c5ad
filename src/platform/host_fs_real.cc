// The host file system through POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host_fs.h"

namespace jx {

namespace {

// The kind of a stat result.
EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::kFile;
    if (S_ISDIR(mode)) return EntryKind::kDirectory;
    return EntryKind::kOther;
}

// Are the two the same file?
bool same_file(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Does `path` (itself, not what a link names) still name the file `info` tells of?
bool still_named(const std::string& path, const struct stat& info) {
    struct stat named;
    return ::lstat(path.c_str(), &named) == 0 && same_file(named, info);
}

// The refusal of an entry that is not a regular file.
int not_regular(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENXIO; }

// Opens `path` only when it is a regular file (or missing, with O_CREAT in `flags`). A FIFO
// without a writer or a reader, a terminal or a tape would block or act on being opened, so
// the entry is looked at first, opened without blocking and looked at again through the
// descriptor, in case it changed in between.
int open_regular(const std::string& path, int flags, mode_t mode, int& handle) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return not_regular(info.st_mode);
    }
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    // Without O_NONBLOCK a file another program holds a lease on would be waited for.
    if (fd < 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    int err = 0;
    if (::fstat(fd, &info) != 0) {
        err = errno;
    } else if (!S_ISREG(info.st_mode)) {
        err = not_regular(info.st_mode);
    }
    if (err != 0) {
        ::close(fd);
        return err;
    }
    // The status flags it was opened with are known: none of them but O_NONBLOCK (O_APPEND,
    // O_ASYNC, O_DIRECT, O_NOATIME are never asked for), so clearing them all clears it.
    ::fcntl(fd, F_SETFL, 0);
    handle = fd;
    return 0;
}

class RealHostFs final : public HostFs {
  public:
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

    int status(const std::string& path, FileStatus& out) override {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) return errno;
        out.is_link = S_ISLNK(info.st_mode);
        if (out.is_link && ::stat(path.c_str(), &info) != 0) return errno;
        out.kind = kind_of_mode(info.st_mode);
        out.mode = info.st_mode & 07777;
        out.uid = info.st_uid;
        out.gid = info.st_gid;
        out.links = info.st_nlink;
        return 0;
    }

    int resolve_links(const std::string& path, std::string& out) override {
        std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
        if (!real) return errno;
        out = real.get();
        return 0;
    }

    int open_read(const std::string& path, int& handle) override {
        return open_regular(path, O_RDONLY, 0, handle);
    }

    int open_write(const std::string& path, bool exclusive, int& handle) override {
        return open_regular(path, O_WRONLY | O_CREAT | (exclusive ? O_EXCL : 0), 0666, handle);
    }

    int create_private(const std::string& path, unsigned mode, int& handle) override {
        int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode & 0777));
        if (fd < 0) return errno;
        handle = fd;
        return 0;
    }

    // The lock tells another save's clean-up that this file is not a leftover; it ends with
    // the descriptor, also when the process is killed. A clean-up that came between the
    // creation and the lock holds the lock itself or has removed the name already.
    int claim_private(int handle, const std::string& path) override {
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return EEXIST;
            // A file system without locks: no clean-up can lock a file there to remove it
            // either, so the save goes on unclaimed.
            if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) return errno;
        }
        struct stat mine;
        if (::fstat(handle, &mine) != 0) return errno;
        struct stat named;
        if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT ? EEXIST : errno;
        return same_file(mine, named) ? 0 : EEXIST;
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

    int set_length(int handle, std::size_t length) override {
        if (length > static_cast<std::size_t>(LLONG_MAX)) return EFBIG;
        return ::ftruncate(handle, static_cast<off_t>(length)) == 0 ? 0 : errno;
    }

    // A file-size limit is known before the first byte: the kernel would write up to it and
    // refuse the rest, leaving a file written over in place torn.
    int reserve(int handle, std::size_t length) override {
        if (length == 0) return 0;
        if (length > static_cast<std::size_t>(LLONG_MAX)) return EFBIG;
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            length > limit.rlim_cur) {
            return EFBIG;
        }
        if (::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0) return 0;
        return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
    }

    int sync(int handle) override { return ::fsync(handle) == 0 ? 0 : errno; }

    int close(int handle) override { return ::close(handle) == 0 ? 0 : errno; }

    int set_owner(int handle, unsigned uid, unsigned gid) override {
        return ::fchown(handle, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0 ? 0 : errno;
    }

    bool can_give_owner(unsigned uid, unsigned gid) override {
        if (::geteuid() == 0) return true;
        if (uid != ::geteuid()) return false;
        if (gid == ::getegid()) return true;
        int count = ::getgroups(0, nullptr);
        if (count <= 0) return false;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        count = ::getgroups(count, groups.data());
        return count > 0 &&
               std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
    }

    int set_mode(int handle, unsigned mode) override {
        return ::fchmod(handle, static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
    }

    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

    int remove_unused(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            // One that may not be read cannot be asked whether a save holds it (another
            // user's save in progress, private until it gets its mode): it is left alone.
            if (errno == EACCES) return EBUSY;
            return errno == ELOOP ? EINVAL : errno;
        }
        struct stat info;
        int err = 0;
        if (::fstat(fd, &info) != 0) {
            err = errno;
        } else if (!S_ISREG(info.st_mode)) {
            err = EINVAL;
        } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            err = errno == EWOULDBLOCK ? EBUSY : errno;
        } else if (!still_named(path, info)) {
            // Removed and made again under the same name while it was opened: not this one.
            err = EBUSY;
        } else if (::unlink(path.c_str()) != 0) {
            err = errno;
        }
        ::close(fd);
        return err;
    }

    int sync_dir(const std::string& dir) override {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int err = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }

    // The write-out waits for whatever other programs have written to the file system, so it
    // is put off until the screen is out and the program waits for a key: the directory is
    // opened now (the file system is the one that holds it now), written out then.
    int sync_file_system(const std::string& dir) override {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        finish_deferred();
        m_sync_pending = fd;
        return 0;
    }

    // The write-out runs on a thread of its own, which touches nothing of the program's and
    // has every signal blocked, so that no key waits for other programs' data; where no
    // thread can be made, it runs here.
    void finish_deferred() override {
        if (m_sync_pending < 0) return;
        const int fd = m_sync_pending;
        m_sync_pending = -1;
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, kWriteOutStack);
        pthread_t thread;
        const bool started =
            pthread_create(&thread, &attributes, &write_out,
                           reinterpret_cast<void*>(static_cast<intptr_t>(fd))) == 0;
        pthread_attr_destroy(&attributes);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (!started) write_out(reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    }

    // At the end a write-out still put off is done before the program goes.
    ~RealHostFs() override {
        if (m_sync_pending >= 0) {
            write_out(reinterpret_cast<void*>(static_cast<intptr_t>(m_sync_pending)));
        }
    }

  private:
    static constexpr std::size_t kWriteOutStack = 64 * 1024;

    // Writes out the file system that holds the open directory `fd`, then closes it.
    static void* write_out(void* fd) {
        const int handle = static_cast<int>(reinterpret_cast<intptr_t>(fd));
        ::syncfs(handle);
        ::close(handle);
        return nullptr;
    }

    int m_sync_pending = -1;  // a directory whose file system is still to be written out

    // The kind the directory tells for an entry; nothing for a link or where it does not say.
    static std::optional<EntryKind> told_kind(const dirent& entry) {
        switch (entry.d_type) {
            case DT_REG:
                return EntryKind::kFile;
            case DT_DIR:
                return EntryKind::kDirectory;
            case DT_LNK:
            case DT_UNKNOWN:
                return std::nullopt;
            default:
                return EntryKind::kOther;
        }
    }
};

}  // namespace

std::unique_ptr<HostFs> make_real_host_fs() { return std::make_unique<RealHostFs>(); }

}  // namespace jx
