// The host's wall clock and start directory.
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <string>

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

std::string host_start_directory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return "/";
    return buffer;
}

}  // namespace jx
