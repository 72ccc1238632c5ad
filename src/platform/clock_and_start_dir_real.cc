// The host's wall clock and start directory.
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/clock_and_start_dir.h"

namespace jx {

namespace {

class RealWallClock : public WallClock {
  public:
    ClockReading now() override {
        struct timeval tv {};
        gettimeofday(&tv, nullptr);
        struct tm local {};
        time_t seconds = tv.tv_sec;
        localtime_r(&seconds, &local);
        ClockReading reading;
        reading.year = local.tm_year + 1900;
        reading.month = local.tm_mon + 1;
        reading.day = local.tm_mday;
        reading.hour = local.tm_hour;
        reading.minute = local.tm_min;
        reading.second = local.tm_sec;
        reading.hundredths = static_cast<int>(tv.tv_usec / 10000);
        return reading;
    }
};

}  // namespace

std::unique_ptr<WallClock> make_real_wall_clock() { return std::make_unique<RealWallClock>(); }

// getcwd with a buffer of its own size; for a removed directory the kernel's link to it
// still tells the name it had, marked " (deleted)".
int query_host_current_dir(std::string& name) {
    name.clear();
    std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
    if (cwd) {
        name = cwd.get();
        return 0;
    }
    const int err = errno;
    if (err == ENOENT) {
        char link[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/cwd", link, sizeof link);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof link) {
            constexpr std::string_view kDeleted = " (deleted)";
            std::string_view text(link, static_cast<std::size_t>(length));
            if (text.ends_with(kDeleted)) text.remove_suffix(kDeleted.size());
            if (text.starts_with('/')) name = text;
        }
    }
    return err;
}

// Every host path is absolute and must fit the host's limit, so a start directory that has
// no such name ends the program before anything is opened.
std::string host_start_directory(const CurrentDirQuery& query) {
    std::string name;
    int err = query(name);
    // A name that is not absolute is no path of this file system (a directory outside the
    // process's root).
    if (err == 0 && !name.starts_with('/')) {
        err = ENOENT;
        name.clear();
    }
    if (err == 0 && name.size() >= PATH_MAX) err = ENAMETOOLONG;
    if (err != 0) raise_host_error(err, kPathNotFound, name.empty() ? "." : name);
    return name;
}

}  // namespace jx
