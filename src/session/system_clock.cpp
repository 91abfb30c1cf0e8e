/*
 * Reads the system clocks: monotonic time as fractional milliseconds, and local calendar time from
 * the wall clock.
 */
#include "session/system_clock.h"

#include <ctime>

namespace owl {

double clockNowMs(clockid_t clock) noexcept
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // 12 s and 345,600,000 ns become 12345.6 ms.
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

double SystemClock::nowMs() noexcept
{
    return clockNowMs(CLOCK_MONOTONIC);
}

double SystemClock::monotonicMs() const noexcept
{
    return nowMs();
}

LocalTime SystemClock::localTime() const
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace owl
