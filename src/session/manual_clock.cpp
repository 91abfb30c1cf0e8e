/*
 * A clock that moves only through setMs() and advanceMs(); its local time derives from the same
 * milliseconds, so both move together.
 */
#include "session/manual_clock.h"

#include <ctime>

namespace owl {

ManualClock::ManualClock(double startMs, std::int64_t epochSecondsAtZero)
    : m_ms(startMs), m_epochAtZero(epochSecondsAtZero)
{
}

double ManualClock::monotonicMs() const noexcept
{
    return m_ms.load(std::memory_order_acquire);
}

LocalTime ManualClock::localTime() const
{
    // An epoch offset of 1000 at 2500 ms gives second 1002.
    const std::time_t now = static_cast<std::time_t>(m_epochAtZero + wholeSeconds(monotonicMs()));
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void ManualClock::setMs(double ms) noexcept
{
    // Pairs with the acquire load in monotonicMs().
    m_ms.store(ms, std::memory_order_release);
}

void ManualClock::advanceMs(double ms) noexcept
{
    // Only one thread moves a manual clock; the others just read it.
    m_ms.store(m_ms.load(std::memory_order_relaxed) + ms, std::memory_order_release);
}

} // namespace owl
