#include "platform/clock_text.h"

#include <cstdio>

namespace jx {

// Rounds to the nearest second, carrying into minutes and hours but never wrapping the hour.
std::string format_time(const ClockReading& reading) {
    int hour = reading.hour;
    int minute = reading.minute;
    int second = reading.second + (reading.hundredths >= 50 ? 1 : 0);
    if (second >= 60) {
        second -= 60;
        ++minute;
    }
    if (minute >= 60) {
        minute -= 60;
        ++hour;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    return text;
}

// Month, day and year joined by hyphens.
std::string format_date(const ClockReading& reading) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", reading.month, reading.day, reading.year);
    return text;
}

}  // namespace jx
