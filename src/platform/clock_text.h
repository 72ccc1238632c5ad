// The time and date texts shown by the clock screen.
#pragma once

#include <string>

namespace jx {

/// A reading of the local clock.
struct ClockReading {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

/// "hh:mm:ss", rounded to the nearest second (50 hundredths or more round up); the hour is
/// not wrapped, so the last half second of the day gives "24:00:00".
std::string format_time(const ClockReading& reading);

/// "mm-dd-yyyy".
std::string format_date(const ClockReading& reading);

}  // namespace jx
