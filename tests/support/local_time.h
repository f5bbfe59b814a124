// Host time stamps for local dates, as tests set and compare file times.
#pragma once

#include <ctime>

namespace orvell::test {

// The host's time stamp for a local date and time (month 1-12).
inline time_t LocalTime(int year, int month, int day, int hours, int minutes, int seconds = 0) {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hours;
    local.tm_min = minutes;
    local.tm_sec = seconds;
    local.tm_isdst = -1;
    return mktime(&local);
}

}  // namespace orvell::test
