/*
 * Implements the real clock's sleep and converts between clock readings and local calendar time in
 * both directions, going through time_t and the process's time zone.
 */
#include "base/clock.h"

#include <cstdio>
#include <thread>

namespace orvx {

void SystemClock::sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

std::tm localTime(Clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm out{};
    localtime_r(&tt, &out);
    return out;
}

std::string formatDateText(Clock::time_point t) {
    const std::tm tm = localTime(t);
    char buf[96];
    // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as 2024/01.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

Clock::time_point fromLocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace orvx
