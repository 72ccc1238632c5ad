/*
 * Feeds fixed readings from tables to format_time and format_date and compares the texts, so no
 * real clock is involved.
 */
#include "platform/clock_text.h"

#include <gtest/gtest.h>

namespace jx {
namespace {

// Hundredths 49 and 50 sit on either side of the rounding threshold. For 13:59:59 with 70, second
// 60 becomes 0 and carries, then minute 60 does the same, giving 14:00:00.
TEST(ClockTextTest, TimeIsRoundedToTheSecond) {
    struct Case {
        int hour, minute, second, hundredths;
        const char* text;
    } cases[] = {
        {13, 5, 9, 49, "13:05:09"}, {13, 5, 9, 50, "13:05:10"},   {13, 59, 59, 70, "14:00:00"},
        {9, 8, 59, 99, "09:09:00"}, {23, 59, 59, 49, "23:59:59"}, {23, 59, 59, 50, "24:00:00"},
        {0, 0, 0, 0, "00:00:00"},
    };
    for (const Case& test : cases) {
        ClockReading reading;
        reading.hour = test.hour;
        reading.minute = test.minute;
        reading.second = test.second;
        reading.hundredths = test.hundredths;
        EXPECT_EQ(format_time(reading), test.text);
    }
}

TEST(ClockTextTest, DateIsMonthDayYear) {
    struct Case {
        int year, month, day;
        const char* text;
    } cases[] = {
        {2001, 3, 5, "03-05-2001"},
        {1999, 12, 31, "12-31-1999"},
    };
    for (const Case& test : cases) {
        // The time fields keep their defaults, as format_date reads only the date.
        ClockReading reading;
        reading.year = test.year;
        reading.month = test.month;
        reading.day = test.day;
        EXPECT_EQ(format_date(reading), test.text);
    }
}

}  // namespace
}  // namespace jx
